# The bundle's snapshot images, the editor rendered offscreen at 1x and 2x with a typical scope
# picture. Hosts show them in their plug-in browsers; the installer's archive carries them.
set(HV_SNAPSHOT_ID 5D2E8A41C07B4F93A6E15C2B7094D3F8)
set(hv_snapshot_dir ${HV_BUNDLE_RESOURCES_DIR}/Snapshots)
set(hv_snapshot_1x ${hv_snapshot_dir}/${HV_SNAPSHOT_ID}_snapshot.png)
set(hv_snapshot_2x ${hv_snapshot_dir}/${HV_SNAPSHOT_ID}_snapshot_2.0x.png)
file(GLOB hv_snapshot_images CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resource/images/*.png)

add_custom_command(
  OUTPUT ${hv_snapshot_1x} ${hv_snapshot_2x}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${hv_snapshot_dir}
  COMMAND editor_snapshot --resources ${PROJECT_SOURCE_DIR}/resource --demo --scale 1 --out ${hv_snapshot_1x}
  COMMAND editor_snapshot --resources ${PROJECT_SOURCE_DIR}/resource --demo --scale 2 --out ${hv_snapshot_2x}
  DEPENDS editor_snapshot ${PROJECT_SOURCE_DIR}/resource/editor.uidesc ${hv_snapshot_images}
  COMMENT "Rendering the editor's snapshots"
  VERBATIM
)
add_custom_target(hv_bundle_snapshots ALL DEPENDS ${hv_snapshot_1x} ${hv_snapshot_2x})
add_dependencies(hv_bundle_snapshots hollowvane_module)
