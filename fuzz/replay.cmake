# The fuzz targets built against the program's library with a plain main that replays their
# seed corpus and kept findings (fuzz/regressions/<target>/): one test per target.
set(RH_FUZZ_REPLAY_TARGETS json_record json_loose url proxy_stream hls_playlist zip html_selector
    package_names)
foreach(name IN LISTS RH_FUZZ_REPLAY_TARGETS)
  add_executable(fuzz_replay_${name} ${CMAKE_SOURCE_DIR}/fuzz/targets/${name}.cpp
                 ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(fuzz_replay_${name} PRIVATE reelharbour_core rh_warnings)
  add_test(NAME fuzz_replay_${name}
           COMMAND fuzz_replay_${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name}
                   ${CMAKE_SOURCE_DIR}/fuzz/regressions/${name})
  set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS fuzz)
endforeach()
