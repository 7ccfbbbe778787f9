# The program's pictures are drawn as SVG and shipped as PNG: the Windows
# build has no Qt SVG module, and one set of pictures for both platforms keeps
# them looking the same. Each SVG is rendered at the size it is shown at
# (name.png) and at twice that (name@2x.png), which QIcon picks on a
# high-density screen: an icon is never drawn larger than its picture.
find_program(QUENDRIX_RSVG_CONVERT rsvg-convert REQUIRED
  DOC "rsvg-convert (Debian: librsvg2-bin), renders the SVG pictures to PNG")

# quendrix_render_pictures(<out-var> <output-dir> <size> <svg>...)
# Renders each SVG to <output-dir>/<name>.png and <name>@2x.png, square at
# <size> pixels, or at the SVG's own size when <size> is 0, and appends the
# PNG paths to <out-var>.
function(quendrix_render_pictures out_var output_dir size)
  set(pngs ${${out_var}})
  file(MAKE_DIRECTORY ${output_dir})
  foreach(svg IN LISTS ARGN)
    get_filename_component(svg ${svg} ABSOLUTE)
    get_filename_component(name ${svg} NAME_WE)
    set(png1 ${output_dir}/${name}.png)
    set(png2 ${output_dir}/${name}@2x.png)
    if(size)
      math(EXPR size2 "${size} * 2")
      set(scale1 --width ${size} --height ${size})
      set(scale2 --width ${size2} --height ${size2})
    else()
      set(scale1 --zoom 1)
      set(scale2 --zoom 2)
    endif()
    add_custom_command(OUTPUT ${png1} ${png2}
      COMMAND ${QUENDRIX_RSVG_CONVERT} ${scale1} --output ${png1} ${svg}
      COMMAND ${QUENDRIX_RSVG_CONVERT} ${scale2} --output ${png2} ${svg}
      DEPENDS ${svg}
      COMMENT "Rendering ${name}.svg to PNG"
      VERBATIM)
    list(APPEND pngs ${png1} ${png2})
  endforeach()
  set(${out_var} ${pngs} PARENT_SCOPE)
endfunction()

# quendrix_add_pictures(<target> <resource-name> PREFIX <prefix> [SIZE <px>]
#                       FILES <svg>...)
# Renders the SVGs (square at SIZE pixels, or at their own size) and puts the
# PNGs into <target>'s Qt resources <resource-name> (for Q_INIT_RESOURCE)
# under <prefix>, e.g. ":/quendrix/config/lock.png".
function(quendrix_add_pictures target resource)
  cmake_parse_arguments(ARG "" "PREFIX;SIZE" "FILES" ${ARGN})
  if(NOT ARG_SIZE)
    set(ARG_SIZE 0)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/pictures)
  set(pngs)
  quendrix_render_pictures(pngs ${dir} ${ARG_SIZE} ${ARG_FILES})
  qt_add_resources(${target} ${resource}
    PREFIX ${ARG_PREFIX}
    BASE ${dir}
    FILES ${pngs})
endfunction()
