# Warnings are on for the project's own targets and kept clean.
add_library(tovren_warnings INTERFACE)
target_compile_options(tovren_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wimplicit-fallthrough
  # QCoro's headers and Qt's moc output trip these under C++23 on g++ 12.
  -Wno-missing-field-initializers)
# Third-party headers are included as system headers so their warnings stay out of ours.
function(tovren_target target)
  target_link_libraries(${target} PRIVATE tovren_warnings)
endfunction()
# In a unity build each source file is an included file, and g++ then warns of a type from a file's
# anonymous namespace inside another type (a coroutine's frame) as it would for a header's.
target_compile_options(tovren_warnings INTERFACE $<$<BOOL:$<TARGET_PROPERTY:TOVREN_UNITY_BATCHES>>:-Wno-subobject-linkage>)
