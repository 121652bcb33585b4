# Fails when a test source uses QTest's checks (QTRY_*, QVERIFY, QCOMPARE,
# QFAIL, ...). They report to QTest and return, which gtest never sees, so a
# failed check leaves the test passing. Run with -DROOT=<source folder>.
set(check "(^|[^A-Za-z0-9_])(QTRY_[A-Z_]+|QVERIFY[A-Z0-9_]*|QCOMPARE[A-Z0-9_]*|QFAIL|QSKIP|QEXPECT_FAIL)[ \t]*\\(")
file(GLOB tops LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
set(found "")
foreach(top IN LISTS tops)
  # Build folders inside the source folder hold copies and generated files.
  if(NOT IS_DIRECTORY "${ROOT}/${top}" OR top MATCHES "^(\\.|build)")
    continue()
  endif()
  file(GLOB_RECURSE sources "${ROOT}/${top}/*.cpp" "${ROOT}/${top}/*.h")
  list(FILTER sources INCLUDE REGEX "/tests/[^/]*$")
  foreach(source IN LISTS sources)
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
