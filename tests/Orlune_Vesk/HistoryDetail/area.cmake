# The dictation detail and re-transcribe sheets, drawn offscreen like the kit's, over a real
# workspace on a library the tests write into a private folder; re-transcription runs the
# system speech engine for real.
include(${CMAKE_SOURCE_DIR}/tests/OrluneUI/qt-test.cmake)
# The feature tests' fakes have a step named emit, Qt's keyword.
target_compile_definitions(${exe} PRIVATE QT_NO_KEYWORDS)
# The pictures again at the doubled pixel ratio.
add_test(NAME Orlune_Vesk_HistoryDetail.DetailPictures.AtScaleTwo
    COMMAND ${exe} --gtest_filter=DetailPictures.*)
set_tests_properties(Orlune_Vesk_HistoryDetail.DetailPictures.AtScaleTwo PROPERTIES
    LABELS "Orlune_Vesk-HistoryDetail"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2")
