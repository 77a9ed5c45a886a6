# velmora_program(target): what every executable of ours needs on its platform. On Windows, the
# application manifest (cmake/windows/velmora.manifest: the UTF-8 active code page); elsewhere
# nothing.
function(velmora_program target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows/velmora_manifest.rc)
  endif()
endfunction()
