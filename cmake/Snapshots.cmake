# The bundle's snapshot images, the editor rendered offscreen at 1x and 2x with a typical scope
# picture. Hosts show them in their plug-in browsers and find them by the processor's class ID,
# so the ID is read from the header that defines it for the code. The installer's archive
# carries them too.
set(hv_plugin_ids_header ${PROJECT_SOURCE_DIR}/plugin/processing/PluginIds.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${hv_plugin_ids_header})
file(STRINGS ${hv_plugin_ids_header} hv_processor_id_line REGEX "ProcessorClassId\\(")
set(hv_hex8 "([0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f])")
if(NOT hv_processor_id_line MATCHES "0x${hv_hex8}, *0x${hv_hex8}, *0x${hv_hex8}, *0x${hv_hex8}")
  message(FATAL_ERROR "No ProcessorClassId of four 8-digit hex words in ${hv_plugin_ids_header}")
endif()
string(TOUPPER "${CMAKE_MATCH_1}${CMAKE_MATCH_2}${CMAKE_MATCH_3}${CMAKE_MATCH_4}" HV_PROCESSOR_CLASS_ID)

set(hv_snapshot_dir ${HV_BUNDLE_RESOURCES_DIR}/Snapshots)
set(hv_snapshot_1x ${hv_snapshot_dir}/${HV_PROCESSOR_CLASS_ID}_snapshot.png)
set(hv_snapshot_2x ${hv_snapshot_dir}/${HV_PROCESSOR_CLASS_ID}_snapshot_2.0x.png)
file(GLOB hv_snapshot_images CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resource/images/*.png)

if(WIN32)
  # The Windows build cannot run its own renderer; the pictures are the same on both platforms,
  # so it takes the ones the Linux build drew (tools/build.sh and the Windows CI stage build that
  # first).
  set(HV_SNAPSHOTS_FROM ${PROJECT_SOURCE_DIR}/build/release/${HV_BUNDLE_NAME}.vst3/Contents/Resources/Snapshots
      CACHE PATH "Folder with the snapshots the Linux build rendered")
  set(hv_snapshot_from_1x ${HV_SNAPSHOTS_FROM}/${HV_PROCESSOR_CLASS_ID}_snapshot.png)
  set(hv_snapshot_from_2x ${HV_SNAPSHOTS_FROM}/${HV_PROCESSOR_CLASS_ID}_snapshot_2.0x.png)
  add_custom_command(
    OUTPUT ${hv_snapshot_1x} ${hv_snapshot_2x}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${hv_snapshot_dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${hv_snapshot_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${hv_snapshot_from_1x} ${hv_snapshot_from_2x} ${hv_snapshot_dir}
    DEPENDS ${hv_snapshot_from_1x} ${hv_snapshot_from_2x}
    COMMENT "Copying the Linux build's snapshots into the bundle"
    VERBATIM
  )
  add_custom_target(hv_bundle_snapshots ALL DEPENDS ${hv_snapshot_1x} ${hv_snapshot_2x})
  add_dependencies(hv_bundle_snapshots hollowvane_module)
  return()
endif()

# In the sanitizer build the renderer runs under LeakSanitizer, which must pass over fontconfig's
# cache as the tests do.
set(hv_snapshot_env)
if(HV_SANITIZE)
  set(hv_snapshot_env ${CMAKE_COMMAND} -E env LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/lsan.supp)
endif()
add_custom_command(
  OUTPUT ${hv_snapshot_1x} ${hv_snapshot_2x}
  # Starting from an empty folder leaves no snapshot of an earlier name behind.
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${hv_snapshot_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${hv_snapshot_dir}
  COMMAND ${hv_snapshot_env} $<TARGET_FILE:editor_snapshot> --resources ${PROJECT_SOURCE_DIR}/resource --demo --scale 1 --out ${hv_snapshot_1x}
  COMMAND ${hv_snapshot_env} $<TARGET_FILE:editor_snapshot> --resources ${PROJECT_SOURCE_DIR}/resource --demo --scale 2 --out ${hv_snapshot_2x}
  DEPENDS editor_snapshot ${PROJECT_SOURCE_DIR}/resource/editor.uidesc ${hv_snapshot_images}
  COMMENT "Rendering the editor's snapshots"
  VERBATIM
)
add_custom_target(hv_bundle_snapshots ALL DEPENDS ${hv_snapshot_1x} ${hv_snapshot_2x})
add_dependencies(hv_bundle_snapshots hollowvane_module)
