# Installs for one user, each a component of its own that a plain
# `cmake --install` leaves out: they need no root and write nothing but their
# own folders, which HOME (and XDG_DATA_HOME for the rig decoders) names when
# installing (not when configuring), so each works on its own, with any build
# folder and any cached settings:
#   cmake --install build --component user-vst       -> ~/.vst/KivAmbiDec2o.so, KivAmbiDecRig.so
#   cmake --install build --component user-lv2       -> ~/.lv2/KivAmbiDec2o.lv2, KivAmbiDecRig.lv2
#   cmake --install build --component user-programs  -> ~/.local/bin
# user-vst and user-lv2 also put the rig edition's shipped decoders in the
# user's decoder folder, the first one the rig edition's programs scan.
function(kiv_user_install component folder type)
  set(files)
  foreach(item IN LISTS ARGN)
    if(type STREQUAL "DIRECTORY")
      list(APPEND files "\"${item}\"")
    else()
      list(APPEND files "\"$<TARGET_FILE:${item}>\"")
    endif()
  endforeach()
  if(type STREQUAL "DIRECTORY")
    list(APPEND files USE_SOURCE_PERMISSIONS)
  endif()
  list(JOIN files " " files)
  install(CODE "
    if(\"\$ENV{HOME}\" STREQUAL \"\")
      message(FATAL_ERROR \"HOME is not set: it names the folder of the ${component} install\")
    endif()
    file(INSTALL DESTINATION \"\$ENV{HOME}/${folder}\" TYPE ${type} FILES ${files})"
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

# The shipped rig decoders into $XDG_DATA_HOME/kivambidec-rig/decoders, else
# ~/.local/share/…, the same choice product/rig/RigPrograms makes.
function(kiv_user_rig_decoders component)
  set(files)
  foreach(file IN LISTS KIV_RIG_DECODER_FILES)
    list(APPEND files "\"${file}\"")
  endforeach()
  list(JOIN files " " files)
  install(CODE "
    set(data \"\$ENV{XDG_DATA_HOME}\")
    if(NOT data MATCHES \"^/\")
      if(\"\$ENV{HOME}\" STREQUAL \"\")
        message(FATAL_ERROR \"neither XDG_DATA_HOME nor HOME is set: they name the rig decoders' folder\")
      endif()
      set(data \"\$ENV{HOME}/.local/share\")
    endif()
    file(INSTALL DESTINATION \"\${data}/${KIV_RIG_DECODER_SUBDIR}\" TYPE FILE FILES ${files})"
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

set(vst_files KivAmbiDec2o)
if(TARGET KivAmbiDecRig)
  list(APPEND vst_files KivAmbiDecRig)
endif()
kiv_user_install(user-vst .vst MODULE ${vst_files})
if(TARGET KivAmbiDec2o_lv2_bundle)
  set(bundles ${KIV_LV2_BUNDLE_DIR})
  if(TARGET KivAmbiDecRig_lv2_bundle)
    list(APPEND bundles ${KIV_LV2_RIG_BUNDLE_DIR})
  endif()
  kiv_user_install(user-lv2 .lv2 DIRECTORY ${bundles})
endif()
if(TARGET KivAmbiDecRig_decoders)
  kiv_user_rig_decoders(user-vst)
  kiv_user_rig_decoders(user-lv2)
endif()
if(TARGET bformat-decode)
  kiv_user_install(user-programs .local/bin PROGRAM bformat-decode vst-describe)
else()
  kiv_user_install(user-programs .local/bin PROGRAM vst-describe)
endif()
