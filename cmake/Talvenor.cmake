# Helpers shared by the subsystem folders.
#
# talvenor_subsystem(NAME
#     [DIRS dir...]            source folders besides the subsystem's own (relative to it)
#     [DEPENDS target...]      libraries the core target links publicly
#     [GUI_DEPENDS target...]  further libraries of the gui target)
#
# Builds talvenor_<NAME> from <folder>/*.cpp (+ DIRS), linking Qt Core only, and
# talvenor_<NAME>_gui from <folder>/gui/*.cpp, linking the core and Qt Widgets.
# A target is made only when its folder holds sources, so a subsystem can grow file by file.
# Dependencies on talvenor_* targets that do not exist (yet) are left out.
function(talvenor_existing OUT)
  set(result)
  foreach(t ${ARGN})
    if(t MATCHES "^talvenor_")
      list(APPEND result "$<TARGET_NAME_IF_EXISTS:${t}>")
    else()
      list(APPEND result ${t})
    endif()
  endforeach()
  set(${OUT} ${result} PARENT_SCOPE)
endfunction()

# The named targets that exist at this point of the configure run.
function(talvenor_present_targets OUT)
  set(result)
  foreach(t ${ARGN})
    if(TARGET ${t})
      list(APPEND result ${t})
    endif()
  endforeach()
  set(${OUT} ${result} PARENT_SCOPE)
endfunction()

function(talvenor_subsystem NAME)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPENDS;GUI_DEPENDS" ${ARGN})
  talvenor_existing(ARG_DEPENDS ${ARG_DEPENDS})
  talvenor_existing(ARG_GUI_DEPENDS ${ARG_GUI_DEPENDS})
  set(core_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(d ${ARG_DIRS})
    list(APPEND core_globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
  endforeach()
  file(GLOB core_sources CONFIGURE_DEPENDS ${core_globs})
  list(FILTER core_sources INCLUDE REGEX "\\.cpp$|\\.h$")
  set(has_cpp ${core_sources})
  list(FILTER has_cpp INCLUDE REGEX "\\.cpp$")
  if(has_cpp)
    add_library(talvenor_${NAME} ${TALVENOR_LIBRARY_TYPE} ${core_sources})
    target_include_directories(talvenor_${NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(talvenor_${NAME} PUBLIC Qt6::Core Threads::Threads ${ARG_DEPENDS})
  endif()

  file(GLOB gui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/gui/*.h)
  set(has_gui_cpp ${gui_sources})
  list(FILTER has_gui_cpp INCLUDE REGEX "\\.cpp$")
  if(has_gui_cpp)
    add_library(talvenor_${NAME}_gui ${TALVENOR_LIBRARY_TYPE} ${gui_sources})
    target_include_directories(talvenor_${NAME}_gui PUBLIC ${PROJECT_SOURCE_DIR})
    set(core_dep)
    if(TARGET talvenor_${NAME})
      set(core_dep talvenor_${NAME})
    endif()
    target_link_libraries(talvenor_${NAME}_gui PUBLIC ${core_dep} Qt6::Gui Qt6::Widgets ${ARG_DEPENDS} ${ARG_GUI_DEPENDS})
  endif()
endfunction()

# talvenor_tests(SUBSYSTEM [LIBS target...])
#
# Every tests/<SUBSYSTEM>/test_*.cpp becomes one test program linked to the named libraries
# (those that exist yet); its cases are registered with CTest one by one. Programs under
# tests/<SUBSYSTEM>/gui/ get a QApplication on the offscreen platform, the rest a QCoreApplication.
function(talvenor_tests SUBSYSTEM)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  talvenor_present_targets(libs ${ARG_LIBS})
  foreach(kind core gui)
    if(kind STREQUAL "gui")
      file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/test_*.cpp)
      set(main talvenor_test_main_gui)
    else()
      file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
      set(main talvenor_test_main_core)
    endif()
    foreach(src ${tests})
      get_filename_component(base ${src} NAME_WE)
      string(REGEX REPLACE "^test_" "" base ${base})
      set(exe ${SUBSYSTEM}_${base})
      add_executable(${exe} ${src})
      target_link_libraries(${exe} PRIVATE ${main} ${libs})
      gtest_discover_tests(${exe}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${SUBSYSTEM})
    endforeach()
  endforeach()
endfunction()

# talvenor_benchmarks(LIBS target...)
#
# Every benchmarks/bench_*.cpp becomes one Google Benchmark program (not run by the tests).
function(talvenor_benchmarks)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  talvenor_present_targets(libs ${ARG_LIBS})
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp)
  foreach(src ${benches})
    get_filename_component(base ${src} NAME_WE)
    add_executable(${base} ${src})
    target_link_libraries(${base} PRIVATE benchmark::benchmark ${libs})
  endforeach()
endfunction()

# talvenor_runtime_files(TARGET)
#
# Copies the language files and each locale's default ini files (resources/<LOCALE>/Default/Ini)
# beside the executable after every build, where the program looks for them.
function(talvenor_runtime_files TARGET)
  add_custom_command(TARGET ${TARGET} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources/Language $<TARGET_FILE_DIR:${TARGET}>/Language)
  file(GLOB locales LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/resources/*/Default/Ini)
  foreach(dir ${locales})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/resources ${dir})
    add_custom_command(TARGET ${TARGET} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${dir} $<TARGET_FILE_DIR:${TARGET}>/${rel})
  endforeach()
  # The what's-new text of each language folder.
  file(GLOB whatsnew ${PROJECT_SOURCE_DIR}/resources/*/WhatsNew.txt)
  foreach(file ${whatsnew})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/resources ${file})
    add_custom_command(TARGET ${TARGET} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy ${file} $<TARGET_FILE_DIR:${TARGET}>/${rel})
  endforeach()
endfunction()
