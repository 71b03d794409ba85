# The two-process tests run the keyboard stand-in as a separate program.
add_dependencies(${exe} orlune-keyboard-peer)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_KEYBOARD_PEER="$<TARGET_FILE:orlune-keyboard-peer>")
