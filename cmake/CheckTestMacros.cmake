# Fails when a test source uses QTest's checks (QTRY_*, QVERIFY, QCOMPARE,
# QFAIL, ...). They report to QTest and return, which gtest never sees, so a
# failed check leaves the test passing. Run with -DROOT=<source folder>; a
# root without test sources fails, since nothing would be checked.
set(check "(^|[^A-Za-z0-9_])(QTRY_[A-Z_]+|QVERIFY[A-Z0-9_]*|QCOMPARE[A-Z0-9_]*|QFAIL|QSKIP|QEXPECT_FAIL)[ \t]*\\(")
if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "No source folder to check: -DROOT=${ROOT}")
endif()
file(GLOB tops LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
set(found "")
set(read 0)
foreach(top IN LISTS tops)
  # Build folders inside the source folder hold copies and generated files.
  if(NOT IS_DIRECTORY "${ROOT}/${top}" OR top MATCHES "^(\\.|build)")
    continue()
  endif()
  file(GLOB_RECURSE sources "${ROOT}/${top}/*.cpp" "${ROOT}/${top}/*.h")
  # Anything below a tests/ folder, sub-folders too: a helper header there is
  # compiled into the tests all the same. tests/data/ holds fixtures only.
  list(FILTER sources INCLUDE REGEX "/tests/")
  list(FILTER sources EXCLUDE REGEX "/tests/data/")
  foreach(source IN LISTS sources)
    math(EXPR read "${read} + 1")
    file(STRINGS "${source}" hits REGEX "${check}")
    if(hits)
      file(RELATIVE_PATH name "${ROOT}" "${source}")
      list(JOIN hits "\n    " hits)
      string(APPEND found "  ${name}:\n    ${hits}\n")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "QTest checks in gtest tests fail unseen; use "
    "ASSERT_TRUE(QTest::qWaitFor(...)) or QS_WAIT_EQ (framework/ui/tests/WaitFor.h):\n${found}")
endif()
if(read EQUAL 0)
  message(FATAL_ERROR "No test source (*.cpp, *.h below a tests/ folder) under ${ROOT}: nothing checked.")
endif()
message(STATUS "${read} test sources use no QTest check")
