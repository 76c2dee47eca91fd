# Installs for one user, each a component of its own that a plain
# `cmake --install` leaves out: they need no root and write nothing but their
# own folder, which HOME names when installing (not when configuring), so
# each works on its own, with any build folder and any cached settings:
#   cmake --install build --component user-vst       -> ~/.vst/KivAmbiDec2o.so
#   cmake --install build --component user-lv2       -> ~/.lv2/KivAmbiDec2o.lv2
#   cmake --install build --component user-programs  -> ~/.local/bin
function(kiv_user_install component folder type)
  set(files)
  foreach(target IN LISTS ARGN)
    list(APPEND files "\"$<TARGET_FILE:${target}>\"")
  endforeach()
  if(type STREQUAL "DIRECTORY")
    set(files "\"${KIV_LV2_BUNDLE_DIR}\" USE_SOURCE_PERMISSIONS")
  endif()
  list(JOIN files " " files)
  install(CODE "
    if(\"\$ENV{HOME}\" STREQUAL \"\")
      message(FATAL_ERROR \"HOME is not set: it names the folder of the ${component} install\")
    endif()
    file(INSTALL DESTINATION \"\$ENV{HOME}/${folder}\" TYPE ${type} FILES ${files})"
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

kiv_user_install(user-vst .vst MODULE KivAmbiDec2o)
if(TARGET KivAmbiDec2o_lv2_bundle)
  kiv_user_install(user-lv2 .lv2 DIRECTORY)
endif()
if(TARGET bformat-decode)
  kiv_user_install(user-programs .local/bin PROGRAM bformat-decode vst-describe)
else()
  kiv_user_install(user-programs .local/bin PROGRAM vst-describe)
endif()
