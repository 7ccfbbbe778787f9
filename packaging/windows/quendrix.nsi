; The Quendrix installer, made by scripts/windows.sh with Debian's makensis:
;   makensis -DVERSION=1.1 -DSOURCE=<program folder> -DICON=<quendrix.ico>
;            -DOUTFILE=<setup.exe> [-DSIGN=<scripts/windows-sign.sh>] quendrix.nsi
; With SIGN, the uninstaller it builds in is signed as it is made (the
; installer itself is signed afterwards by scripts/windows.sh).
;
; The program keeps its settings (Quendrix.ini), its four lists and its logs
; (TagLogs) beside itself, so it is installed where they can be written:
;
; - For the current user (the default, and the only choice without
;   administrator rights): into the user's own programs folder
;   (%LOCALAPPDATA%\Programs\Quendrix), with a Start menu entry for that user.
; - For all users (/AllUsers, or the choice page an administrator sees):
;   the programs go to Program Files, where only administrators can change
;   them. The settings, lists and logs live in %ProgramData%\Quendrix, which
;   the PC's users may change, and the program folder holds symbolic links to
;   them under the names the program looks for beside itself, as the Debian
;   package does.
;
; Installing over an older version replaces the programs only. The
; uninstaller removes what the installer put there and leaves the settings,
; the lists and the logs (and so the folder that holds them).

; A 64-bit installer for the 64-bit program: it runs where the program runs
; (and under a 64-bit-only Wine).
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef VERSION | SOURCE | ICON | OUTFILE
  !error "VERSION, SOURCE, ICON and OUTFILE must be defined (-D)"
!endif

!define PRODUCT "Quendrix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quendrix"
!define SETTINGS_KEY "Software\Quendrix"
; Written by the MSI (packaging/windows/quendrix.wxs) while it is installed.
!define MSI_KEY "Software\Quendrix\Package"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"' = 0
!endif
BrandingText "${PRODUCT} ${VERSION}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallDir"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quendrix.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; What the program folder holds besides the uninstaller, and what the
; uninstaller removes again. The settings, lists and logs are not in it.
!macro ProgramFiles action
  !insertmacro ${action} "quendrix.exe"
  !insertmacro ${action} "quendrix-tool.exe"
  !insertmacro ${action} "Qt6Core.dll"
  !insertmacro ${action} "Qt6Gui.dll"
  !insertmacro ${action} "Qt6Widgets.dll"
  !insertmacro ${action} "libstdc++-6.dll"
  !insertmacro ${action} "libgcc_s_seh-1.dll"
  !insertmacro ${action} "libwinpthread-1.dll"
  !insertmacro ${action} "platforms\qwindows.dll"
  !insertmacro ${action} "styles\qwindowsvistastyle.dll"
  !insertmacro ${action} "examples\README.txt"
  !insertmacro ${action} "examples\tagmethods.txt"
  !insertmacro ${action} "examples\tagtubetypes.txt"
  !insertmacro ${action} "examples\tagadsorbents.txt"
  !insertmacro ${action} "examples\tagstatus.txt"
!macroend
!macro InstallOne name
  File "/oname=${name}" "${SOURCE}\${name}"
!macroend
!macro RemoveOne name
  Delete "$INSTDIR\${name}"
!macroend

; The names the program looks for beside itself that hold a lab's data.
!macro SharedFiles action
  !insertmacro ${action} "Quendrix.ini"
  !insertmacro ${action} "tagmethods.txt"
  !insertmacro ${action} "tagtubetypes.txt"
  !insertmacro ${action} "tagadsorbents.txt"
  !insertmacro ${action} "tagstatus.txt"
!macroend
; A file link into the data folder, unless something of that name is
; there already (a link from an earlier install, or a file the
; administrator keeps).
!macro LinkOne name
  ${IfNot} ${FileExists} "$INSTDIR\${name}"
    nsExec::ExecToLog 'cmd /c mklink "$INSTDIR\${name}" "$DataDir\${name}"'
    Pop $0
    ${If} $0 != 0
      DetailPrint "Could not link ${name} to $DataDir\${name}"
      SetErrors
    ${EndIf}
  ${EndIf}
!macroend

Var DataDir

Function .onInit
  SetRegView 64
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Quendrix"
  ; The Windows Installer package's per-machine install uses the same program
  ; folder; two installers owning one folder would remove each other's files.
  ${If} $MultiUser.InstallMode == "AllUsers"
    ReadRegDWORD $0 HKLM "${MSI_KEY}" "StartMenuEntry"
    ${If} $0 == 1
      MessageBox MB_ICONSTOP|MB_OK "Quendrix is installed for all users by its Windows Installer package (MSI). Uninstall that first (Settings, Apps), then run this setup again." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
  SetOutPath "$INSTDIR"
  CreateDirectory "$INSTDIR\platforms"
  CreateDirectory "$INSTDIR\styles"
  CreateDirectory "$INSTDIR\examples"
  !insertmacro ProgramFiles InstallOne

  ${If} $MultiUser.InstallMode == "AllUsers"
    ; SetShellVarContext all (MultiUser) makes $APPDATA the ProgramData folder.
    StrCpy $DataDir "$APPDATA\${PRODUCT}"
    CreateDirectory "$DataDir"
    CreateDirectory "$DataDir\TagLogs"
    ; Users (S-1-5-32-545) may create, change and remove what is in the data
    ; folder; the program folder keeps the rights of Program Files.
    nsExec::ExecToLog 'icacls "$DataDir" /grant *S-1-5-32-545:(OI)(CI)M'
    Pop $0
    ${If} $0 != 0
      DetailPrint "Could not give the users the right to change $DataDir"
      SetErrors
    ${EndIf}
    ClearErrors
    !insertmacro SharedFiles LinkOne
    ${IfNot} ${FileExists} "$INSTDIR\TagLogs"
      nsExec::ExecToLog 'cmd /c mklink /D "$INSTDIR\TagLogs" "$DataDir\TagLogs"'
      Pop $0
      ${If} $0 != 0
        DetailPrint "Could not link TagLogs to $DataDir\TagLogs"
        SetErrors
      ${EndIf}
    ${EndIf}
    ${If} ${Errors}
      MessageBox MB_ICONEXCLAMATION|MB_OK "Some links to $DataDir could not be made: see the details." /SD IDOK
    ${EndIf}
  ${EndIf}

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quendrix.exe" "" "$INSTDIR\quendrix.exe" 0

  WriteRegStr SHCTX "${SETTINGS_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr SHCTX "${SETTINGS_KEY}" "InstallMode" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quendrix.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !insertmacro ProgramFiles RemoveOne
  RMDir "$INSTDIR\platforms"
  RMDir "$INSTDIR\styles"
  RMDir "$INSTDIR\examples"
  Delete "$INSTDIR\Uninstall.exe"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; Only when empty: the settings, lists and logs (or the links to them)
  ; stay, and with them the folder.
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${SETTINGS_KEY}"
SectionEnd
