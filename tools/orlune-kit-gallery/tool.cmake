# The gallery draws the interface kit, so it needs the Qt front end.
set(TOOL_NEEDS_UI ON)
