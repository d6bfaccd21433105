include(GoogleTest)
# reestr_library(NAME DIR dir [DEPS ...] [PRIVATE_DEPS ...])
# A static, position-independent library of every .cpp directly in DIR. Sources are globbed so
# that adding a file needs no edit here; the module and the tests link these libraries.
function(reestr_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${REESTR_SRC} ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${REESTR_SRC} ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# reestr_test(NAME DIR dir LABEL label [DEPS ...])
# One GoogleTest executable of every .cpp in DIR, registered with CTest under LABEL.
function(reestr_test name)
  cmake_parse_arguments(ARG "" "DIR;LABEL" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/suite_failure.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE REESTR_SCHEMA_DIR="${REESTR_SCHEMA_DIR}"
                             REESTR_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  # One variable per property: a ";" list would be split on its way through the discovery.
  gtest_discover_tests(${name} PROPERTIES LABELS ${ARG_LABEL}
                       ENVIRONMENT "ISC_USER=SYSDBA"
                       ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen"
                       DISCOVERY_TIMEOUT 60)
endfunction()
