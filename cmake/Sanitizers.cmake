# Applied globally so that JUCE's module code, the engine and the tests agree on instrumentation.
if(TESSELLON_SANITIZE STREQUAL "address")
    # Line tables are all a sanitizer's stack trace needs; full debug information would double the tree.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1)
    add_link_options(-fsanitize=address,undefined)
elseif(TESSELLON_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g1)
    add_link_options(-fsanitize=thread)
elseif(NOT TESSELLON_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TESSELLON_SANITIZE must be empty, 'address' or 'thread'")
endif()
