# The fuzz targets: <name>=<source> in fuzz/. The clang build (fuzz/CMakeLists.txt) makes one
# program fuzz_<name> of each; the test build (fuzz/Replay.cmake) compiles them all into one test
# program that replays their seeds.
set(TESSARYN_FUZZ_TARGETS
  development_http=DevelopmentHTTPFuzz.cpp
  preferences_file=PreferencesFileFuzz.cpp
  simulation_scenario=SimulationScenarioFuzz.cpp
  records=RecordsFuzz.cpp
  media_frame=MediaFrameFuzz.cpp
  property_list=PropertyListFuzz.cpp
  player_scripts=PlayerScriptsFuzz.cpp
  weather_reply=WeatherReplyFuzz.cpp
  meeting_links=MeetingLinksFuzz.cpp
  notification_link=NotificationLinkFuzz.cpp
  travel_settings=TravelSettingsFuzz.cpp
  weather_place=WeatherPlaceFuzz.cpp
  calendar_settings=CalendarSettingsFuzz.cpp
  handoff_message=HandoffMessageFuzz.cpp
  launch_arguments=LaunchArgumentsFuzz.cpp
  notification_mirror=NotificationMirrorFuzz.cpp
  map_replies=MapRepliesFuzz.cpp
  jpeg_scans=JpegScansFuzz.cpp
  png_artwork=PngArtworkFuzz.cpp
  calendar_recurrence=CalendarRecurrenceFuzz.cpp
)
