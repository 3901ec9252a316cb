#pragma once

#include "core/checks/check_run.h"

#include <QByteArray>

namespace core {

// The findings of a check as the batch program prints them. `strict`
// counts warnings as failures (in the JUnit report: failed test cases).

// One line per finding, "SEVERITY MACHINE > TAG > MEMBER: message [rule]"
// (the place left out where there is none), then a line of totals.
QByteArray checkText(const FrameCheck::Report& report);

// {"findings": [...], "rules": [...], "summary": {...}}; each finding with
// severity, rule, machine, tag, component, member, message, line, value and,
// for a finding on a mapped value, where that value came from.
QByteArray checkJson(const FrameCheck::Report& report);

// JUnit XML: a test suite of the built-in checks and one of the rules, a
// test case per check or rule, failed when it found errors (and, strict,
// warnings); the findings are the failure's text, the others its output.
QByteArray checkJunit(const FrameCheck::Report& report, bool strict);

// Where a finding is: "MACHINE > TAG > MEMBER" without the empty parts, the
// component in the tag's place for findings about no machine, "PROJECT"
// where there is nothing.
QString findingPlace(const Finding& finding);

}  // namespace core
