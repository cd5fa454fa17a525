# The plug-in bundle: <build>/Hollowvane_1_1_DEMO.vst3 with the module in Contents/<arch>-linux and the
# editor's files in Contents/Resources.
set(HV_BUNDLE_NAME Hollowvane_1_1_DEMO)
set(HV_BUNDLE_DIR ${CMAKE_BINARY_DIR}/${HV_BUNDLE_NAME}.vst3)
set(HV_BUNDLE_RESOURCES_DIR ${HV_BUNDLE_DIR}/Contents/Resources)

# The module entry is compiled into the module itself: no other code refers to it, so the linker
# would never take it from the hv_sdk archive.
add_library(hollowvane_module SHARED
  ${CMAKE_SOURCE_DIR}/plugin/controller/factory.cpp
  ${CMAKE_SOURCE_DIR}/plugin/sdk/moduleentry.cpp
)
target_link_libraries(hollowvane_module PRIVATE hv_controller hv_processing hv_sdk ${CMAKE_DL_LIBS})
set_target_properties(hollowvane_module PROPERTIES
  OUTPUT_NAME ${HV_BUNDLE_NAME}
  PREFIX ""
  SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${HV_BUNDLE_DIR}/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
)

# The static libraries are built with default visibility, so the version script is what keeps
# everything but the entry points out of the module's dynamic symbol table.
set(hv_module_exports ${CMAKE_CURRENT_BINARY_DIR}/hollowvane_module.map)
file(WRITE ${hv_module_exports}
  "{\n  global:\n    GetPluginFactory;\n    InitDll;\n    ExitDll;\n    ModuleEntry;\n    ModuleExit;\n  local:\n    *;\n};\n")
target_link_options(hollowvane_module PRIVATE
  -Wl,--version-script=${hv_module_exports}
  -Wl,--no-undefined
)
set_property(TARGET hollowvane_module APPEND PROPERTY LINK_DEPENDS ${hv_module_exports})

file(MAKE_DIRECTORY ${HV_BUNDLE_RESOURCES_DIR})
add_custom_command(TARGET hollowvane_module POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HV_BUNDLE_RESOURCES_DIR}
  VERBATIM
)
