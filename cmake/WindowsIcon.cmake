# The Windows icon file, made from the program's SVG icon at the sizes
# Windows asks for (16 and 32 in lists and the title bar, 48 in Explorer,
# 256 for large views), with icotool (Debian: icoutils).
find_program(QUENDRIX_ICOTOOL icotool REQUIRED DOC "icotool (Debian: icoutils), makes the .ico file")

# quendrix_make_ico(<out-var> <svg> <ico>): adds the rule that makes <ico>
# and sets <out-var> to its path.
function(quendrix_make_ico out_var svg ico)
  get_filename_component(svg ${svg} ABSOLUTE)
  get_filename_component(dir ${ico} DIRECTORY)
  set(commands)
  set(pngs)
  foreach(size 16 32 48 256)
    set(png ${dir}/icon-${size}.png)
    list(APPEND commands COMMAND ${QUENDRIX_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${svg})
    # The large one stays PNG inside the icon file, as Windows expects.
    if(size EQUAL 256)
      list(APPEND pngs --raw=${png})
    else()
      list(APPEND pngs ${png})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${ico}
    ${commands}
    COMMAND ${QUENDRIX_ICOTOOL} --create --output ${ico} ${pngs}
    DEPENDS ${svg}
    COMMENT "Making the Windows icon"
    VERBATIM)
  set(${out_var} ${ico} PARENT_SCOPE)
endfunction()
