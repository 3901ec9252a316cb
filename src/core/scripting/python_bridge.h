#pragma once

// Python headers come first: Qt's keywords clash with them.
#include <pybind11/pybind11.h>

#include "core/store/value.h"

#include <QString>

namespace core {

// Texts and values across the boundary between the host and the scripts.
QString toQString(pybind11::handle obj);
pybind11::str toPyStr(const QString& s);
// The same as a new reference; null with the error set when it fails.
PyObject* newPyStr(const QString& s);
// Raises ValueError or TypeError (as pybind11 exceptions) for what has no
// value form: integers past 64 bits, other key kinds, foreign objects.
Value toValue(pybind11::handle obj, int depth = 0);
pybind11::object toPython(const Value& v);
// A row number from Python, 0 when it is not a plain integer.
long long rowOf(pybind11::handle row);
// repr() of an object; a repr that fails gives "<unprintable object>".
QString reprOf(pybind11::handle obj);

}  // namespace core
