# The Debian package, made by `cpack -G DEB` from what `cmake --install` puts under /usr
# (scripts/package builds it in the release preset). Its library dependencies are computed
# from the programs by dpkg-shlibdeps; what the application needs at run time without linking
# it is named below.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlune-vesk)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Orlune Vesk developers")
set(CPACK_PACKAGE_CONTACT "${ORLUNE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dictation and voice notes for the desktop")
# Lines as they stand in the package's control file (lintian wants them within 80 columns).
set(CPACK_PACKAGE_DESCRIPTION [=[
Press a global shortcut, speak, and Orlune Vesk turns the speech into text and
types it into the application that has the keyboard focus; the text is always
on the clipboard as well. Speech is recognised on this computer (PocketSphinx,
US English) or by an online transcription service set up with your own key.
The transcript is cleaned up (dictionary, snippets, self-corrections, fillers,
spoken numbers and lists, an optional language-model polish through a server
you configure) and kept in a local library with its recording.

The package also holds the developer tools, orlune-dictate and orlune-import
among them, which run a dictation or an import of audio files from a terminal.]=])
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Added to what dpkg-shlibdeps finds: the system speech engine's US-English model, without which
# nothing is transcribed on this computer.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pocketsphinx-en-us")
# Wanted but not needed to start: the accessibility bus (typing into other applications; the
# clipboard paste works without it), a Secret Service (online service keys; without one none
# is stored) and a sound server (the microphone; imports work without it).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "at-spi2-core, gnome-keyring | keepassxc, pulseaudio | pipewire-pulse")

include(CPack)
