# The plug-in bundle: <build>/Hollowvane_1_1_DEMO.vst3 with the module in Contents/<arch>-linux
# (Contents/x86_64-win on Windows) and the editor's files in Contents/Resources.
set(HV_BUNDLE_NAME Hollowvane_1_1_DEMO)
set(HV_BUNDLE_DIR ${CMAKE_BINARY_DIR}/${HV_BUNDLE_NAME}.vst3)
set(HV_BUNDLE_RESOURCES_DIR ${HV_BUNDLE_DIR}/Contents/Resources)

# The module entry is compiled into the module itself: no other code refers to it, so the linker
# would never take it from the hv_sdk archive. The same holds for MyControl.cpp, whose static
# object registers the "CustomHSlider" view creator.
add_library(hollowvane_module SHARED
  ${CMAKE_SOURCE_DIR}/plugin/controller/factory.cpp
  ${CMAKE_SOURCE_DIR}/plugin/controller/MyControl.cpp
  ${CMAKE_SOURCE_DIR}/plugin/sdk/moduleentry.cpp
)
# hv_editor_resources is an OBJECT library: its objects, the images' registration among them, go
# into the module as they are.
target_link_libraries(hollowvane_module PRIVATE hv_controller hv_processing hv_editor_resources hv_sdk
                      ${CMAKE_DL_LIBS})
if(WIN32)
  # A Windows module keeps the bundle's name and extension; the .def file exports exactly the
  # three entry points, the version resource says what the module is, and the editor's images
  # come along as "PNG" resources (cmake/EditorResources.cmake).
  set(hv_module_version_rc ${CMAKE_CURRENT_BINARY_DIR}/hollowvane_module_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/plugin/controller/version.rc.in ${hv_module_version_rc} @ONLY)
  target_sources(hollowvane_module PRIVATE
    ${CMAKE_SOURCE_DIR}/plugin/sdk/moduleentry.def
    ${hv_module_version_rc})
  set_target_properties(hollowvane_module PROPERTIES
    OUTPUT_NAME ${HV_BUNDLE_NAME}
    PREFIX ""
    SUFFIX ".vst3"
    RUNTIME_OUTPUT_DIRECTORY ${HV_BUNDLE_DIR}/Contents/x86_64-win
    LIBRARY_OUTPUT_DIRECTORY ${HV_BUNDLE_DIR}/Contents/x86_64-win
  )
  target_link_options(hollowvane_module PRIVATE -Wl,--no-undefined)
else()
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
target_link_options(hollowvane_module PRIVATE -Wl,--version-script=${hv_module_exports})
# clang links its sanitizer runtimes into programs only: a sanitized module leaves their symbols to
# the program that loads it.
if(NOT (HV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  target_link_options(hollowvane_module PRIVATE -Wl,--no-undefined)
endif()
set_property(TARGET hollowvane_module APPEND PROPERTY LINK_DEPENDS ${hv_module_exports})
endif()

file(MAKE_DIRECTORY ${HV_BUNDLE_RESOURCES_DIR})
add_custom_command(TARGET hollowvane_module POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HV_BUNDLE_RESOURCES_DIR}
  VERBATIM
)

# The editor description goes into the bundle as a file; the images do not (they are compiled into
# the module). A custom command rather than POST_BUILD, so an edited description is copied again
# without relinking the module; building the module brings it along.
add_custom_command(
  OUTPUT ${HV_BUNDLE_RESOURCES_DIR}/editor.uidesc
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resource/editor.uidesc
          ${HV_BUNDLE_RESOURCES_DIR}/editor.uidesc
  DEPENDS ${CMAKE_SOURCE_DIR}/resource/editor.uidesc
  COMMENT "Copying editor.uidesc into the bundle"
  VERBATIM
)
add_custom_target(hv_bundle_resources DEPENDS ${HV_BUNDLE_RESOURCES_DIR}/editor.uidesc)
add_dependencies(hollowvane_module hv_bundle_resources)
hv_strip_release(hollowvane_module)
