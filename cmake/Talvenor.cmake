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
    set_property(GLOBAL APPEND PROPERTY TALVENOR_LIBRARIES talvenor_${NAME})
    target_include_directories(talvenor_${NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(talvenor_${NAME} PUBLIC Qt6::Core Threads::Threads ${ARG_DEPENDS})
  endif()

  file(GLOB gui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/gui/*.h)
  set(has_gui_cpp ${gui_sources})
  list(FILTER has_gui_cpp INCLUDE REGEX "\\.cpp$")
  if(has_gui_cpp)
    add_library(talvenor_${NAME}_gui ${TALVENOR_LIBRARY_TYPE} ${gui_sources})
    set_property(GLOBAL APPEND PROPERTY TALVENOR_LIBRARIES talvenor_${NAME}_gui)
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
      # A case named ServerWide* changes what every session of the test server sees (a global
      # variable): it runs alone, so that no other test's session opens under its setting.
      file(STRINGS ${src} server_wide REGEX "^TEST(_F)?\\([A-Za-z_]+, *ServerWide")
      if(server_wide)
        gtest_discover_tests(${exe}
          DISCOVERY_MODE PRE_TEST
          DISCOVERY_TIMEOUT 60
          TEST_FILTER "*.ServerWide*"
          PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${SUBSYSTEM} RUN_SERIAL TRUE)
        set(filter TEST_FILTER "-*.ServerWide*")
      else()
        set(filter)
      endif()
      # A program whose cases run long by design names its own time-out (TALVENOR_TEST_TIMEOUT_<program>,
      # in seconds); the rest take the test command's.
      if(DEFINED TALVENOR_TEST_TIMEOUT_${exe})
        set(timeout TIMEOUT ${TALVENOR_TEST_TIMEOUT_${exe}})
      else()
        set(timeout)
      endif()
      gtest_discover_tests(${exe}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        ${filter}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${SUBSYSTEM} ${timeout})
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

# talvenor_runtime_entries(SOURCES DESTINATIONS)
#
# The files and folders the program looks for beside itself, and where each goes, relative to the
# program's folder: the language files, each locale's default ini files
# (resources/<LOCALE>/Default/Ini), what's-new text and user's guide (resources/<LOCALE>/Help, with
# the one stylesheet the guides share).
function(talvenor_runtime_entries SOURCES DESTINATIONS)
  set(res ${PROJECT_SOURCE_DIR}/resources)
  set(sources ${res}/Language)
  set(destinations Language)
  file(GLOB found LIST_DIRECTORIES true ${res}/*/Default/Ini ${res}/*/WhatsNew.txt ${res}/*/Help)
  foreach(path ${found})
    file(RELATIVE_PATH rel ${res} ${path})
    list(APPEND sources ${path})
    list(APPEND destinations ${rel})
    if(rel MATCHES "/Help$")
      list(APPEND sources ${res}/help.css)
      list(APPEND destinations ${rel}/help.css)
    endif()
  endforeach()
  set(${SOURCES} ${sources} PARENT_SCOPE)
  set(${DESTINATIONS} ${destinations} PARENT_SCOPE)
endfunction()

# talvenor_runtime_files(TARGET)
#
# Copies the runtime entries beside the executable, where the program looks for them, at every
# build of it: an edited language file or help page is there also when the program was not linked
# again.
function(talvenor_runtime_files TARGET)
  talvenor_runtime_entries(sources destinations)
  set(commands)
  foreach(source rel IN ZIP_LISTS sources destinations)
    set(copy copy)
    if(IS_DIRECTORY ${source})
      set(copy copy_directory)
    endif()
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E ${copy} ${source} $<TARGET_FILE_DIR:${TARGET}>/${rel})
  endforeach()
  add_custom_target(${TARGET}_runtime_files ${commands} VERBATIM)
  add_dependencies(${TARGET} ${TARGET}_runtime_files)
endfunction()

# talvenor_install_program(TARGET)
#
# Installs the program as one folder, the install prefix (`cmake --install build/Release --prefix
# /opt/talvenor`): the executable with its runtime entries beside it and, when the subsystems are
# shared libraries, those too, found through the executable's "$ORIGIN".
function(talvenor_install_program TARGET)
  install(TARGETS ${TARGET} RUNTIME DESTINATION .)
  talvenor_runtime_entries(sources destinations)
  foreach(source rel IN ZIP_LISTS sources destinations)
    if(IS_DIRECTORY ${source})
      install(DIRECTORY ${source}/ DESTINATION ${rel})
    else()
      get_filename_component(folder ${rel} DIRECTORY)
      get_filename_component(name ${rel} NAME)
      install(FILES ${source} DESTINATION ./${folder} RENAME ${name})
    endif()
  endforeach()
  if(TALVENOR_LIBRARY_TYPE STREQUAL "SHARED")
    get_property(libraries GLOBAL PROPERTY TALVENOR_LIBRARIES)
    # OPTIONAL: a tree built for the program alone lacks the libraries only tests use.
    install(TARGETS ${libraries} LIBRARY DESTINATION . OPTIONAL)
    set_target_properties(${TARGET} ${libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()

# talvenor_write_library_graph(FILE)
#
# Writes what CMake made of each subsystem library, for the check of the libraries' table in
# docs/architecture.md (tools/check-library-table.py): one line per library and property, tab
# separated: the target, "links" (what it links), "interface" (what it hands on to whoever links
# it) or "sources", and the property's list as CMake holds it (generator expressions unevaluated).
# Called once every library is made; the file is written only when it changed.
function(talvenor_write_library_graph FILE)
  get_property(libraries GLOBAL PROPERTY TALVENOR_LIBRARIES)
  set(text "")
  foreach(t ${libraries})
    foreach(kind_property links:LINK_LIBRARIES interface:INTERFACE_LINK_LIBRARIES sources:SOURCES)
      string(REPLACE ":" ";" pair ${kind_property})
      list(GET pair 0 kind)
      list(GET pair 1 property)
      get_target_property(value ${t} ${property})
      if(NOT value)
        set(value "")
      endif()
      if(kind STREQUAL "sources")
        get_target_property(folder ${t} SOURCE_DIR)
        set(absolute)
        foreach(s ${value})
          if(NOT IS_ABSOLUTE ${s})
            set(s ${folder}/${s})
          endif()
          list(APPEND absolute ${s})
        endforeach()
        set(value "${absolute}")
      endif()
      string(APPEND text "${t}\t${kind}\t${value}\n")
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT ${FILE} CONTENT "${text}" @ONLY)
endfunction()
