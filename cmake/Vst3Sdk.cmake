# The VST 3 SDK subset that Debian ships with the JUCE module sources, built in place.
set(VST3_SDK_ROOT "/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK"
    CACHE PATH "VST 3 SDK root (pluginterfaces, base, public.sdk)")
if(NOT EXISTS "${VST3_SDK_ROOT}/pluginterfaces/base/funknown.h")
  message(FATAL_ERROR "VST 3 SDK not found at ${VST3_SDK_ROOT}: run tools/setup.sh")
endif()

add_library(vst3sdk STATIC
  ${VST3_SDK_ROOT}/pluginterfaces/base/conststringtable.cpp
  ${VST3_SDK_ROOT}/pluginterfaces/base/coreiids.cpp
  ${VST3_SDK_ROOT}/pluginterfaces/base/funknown.cpp
  ${VST3_SDK_ROOT}/pluginterfaces/base/ustring.cpp
  ${VST3_SDK_ROOT}/base/source/baseiids.cpp
  ${VST3_SDK_ROOT}/base/source/fbuffer.cpp
  ${VST3_SDK_ROOT}/base/source/fdebug.cpp
  ${VST3_SDK_ROOT}/base/source/fobject.cpp
  ${VST3_SDK_ROOT}/base/source/fstreamer.cpp
  ${VST3_SDK_ROOT}/base/source/fstring.cpp
  ${VST3_SDK_ROOT}/base/source/updatehandler.cpp
  ${VST3_SDK_ROOT}/base/thread/source/flock.cpp
  ${VST3_SDK_ROOT}/public.sdk/source/common/memorystream.cpp
  ${VST3_SDK_ROOT}/public.sdk/source/common/pluginview.cpp
  ${VST3_SDK_ROOT}/public.sdk/source/vst/vstbus.cpp
  ${VST3_SDK_ROOT}/public.sdk/source/vst/vstcomponent.cpp
  ${VST3_SDK_ROOT}/public.sdk/source/vst/vstcomponentbase.cpp
  ${VST3_SDK_ROOT}/public.sdk/source/vst/vsteditcontroller.cpp
  ${VST3_SDK_ROOT}/public.sdk/source/vst/vstinitiids.cpp
  ${VST3_SDK_ROOT}/public.sdk/source/vst/vstparameters.cpp
  # Interface IDs the subset declares but defines nowhere, although its own
  # EditController refers to them: they belong in this library, or a static
  # link that reaches them only through it misses them.
  ${CMAKE_SOURCE_DIR}/plugin/sdk/subset/guiiids.cpp
)
target_include_directories(vst3sdk SYSTEM PUBLIC ${VST3_SDK_ROOT})
target_compile_definitions(vst3sdk PUBLIC $<IF:$<CONFIG:Debug>,DEVELOPMENT=1,RELEASE=1>)
target_compile_options(vst3sdk PRIVATE -w)
find_package(Threads REQUIRED)
target_link_libraries(vst3sdk PUBLIC Threads::Threads)
