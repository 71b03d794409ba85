# The live run plays speech into the one private sound server and talks to the keyboard
# stand-in, a program of its own.
set(AREA_TEST_PROPERTIES RESOURCE_LOCK pulseaudio)
add_dependencies(${exe} orlune-keyboard-peer)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_KEYBOARD_PEER="$<TARGET_FILE:orlune-keyboard-peer>")
