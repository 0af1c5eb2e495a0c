# One warning list and one language level for every target of ours.
set(OVRIN_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
    -Wconversion -Wsign-conversion)

set(OVRIN_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(OVRIN_THREAD_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)

function(ovrin_setup_target target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE ${OVRIN_WARNINGS})
  if(OVRIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(OVRIN_SANITIZE)
    target_compile_options(${target} PRIVATE ${OVRIN_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${OVRIN_SANITIZER_FLAGS})
  endif()
  if(OVRIN_THREAD_SANITIZE)
    target_compile_options(${target} PRIVATE ${OVRIN_THREAD_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${OVRIN_THREAD_SANITIZER_FLAGS})
  endif()
endfunction()

# A shared library that links with undefined symbols would only fail in a
# host; make it fail at build time instead. Sanitizer runtimes resolve their
# symbols from the executable, so those builds are exempt.
function(ovrin_no_undefined target)
  if(NOT OVRIN_SANITIZE AND NOT OVRIN_THREAD_SANITIZE AND NOT OVRIN_BUILD_FUZZERS)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
