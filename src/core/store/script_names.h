#pragma once

#include "core/store/value.h"

#include <QString>
#include <QStringList>

namespace core {

// Component, data member and setting names become names of the scripting
// language in every run text (COMPONENT = "COMPONENT", data_<member>,
// setting_<setting>, childs_of_<component>, DATA[<member>]). Such a name must
// be one the language reads as a name and nothing else:
// - letters, decimal digits and "_", beginning with a letter;
// - unchanged, in upper and in lower case, by the compatibility
//   normalisation the language applies to names (so two names never become
//   one, and a full-width or ligature letter is not silently another);
// - no keyword of the language.
// Everything else a run text holds (machines, tags, values, folders) is
// written as an escaped literal and needs no such rule.
bool isScriptName(const QString& name);

// The rule in words, for messages.
QString scriptNameRule();

// How a name is shown in a message: between quotes, escaped, so that a
// hostile name can neither end the message nor the line.
QString quotedName(const QString& name);

// Throws CommandError naming the list and the name when the name is not a
// script name: the last guard where names are pasted into run texts.
void requireScriptName(const QString& name, const QString& list);

// Whether a definition list's names become script names (SETTINGS,
// COMPONENT, DATA; not MACHINE or GENERATOR).
bool isScriptNameList(const QString& list);

// The names of the store's SETTINGS, COMPONENT and DATA lists that are not
// script names, each as its list, its place in the list (from 1) and the
// name: COMPONENT 3 "X=0". Reads the store without touching it.
QStringList scriptNameFaults();

// Throws CommandError listing the faults: no run starts while one of its
// names could not be pasted into its run text. A project holding such
// names opens and keeps them; they must be renamed before any run.
void requireScriptNames();

// The records among `records` (those of an engine or generator file)
// that define a script name that is not one: record 3: COMPONENT "X=0". What
// an import refuses.
QStringList scriptNameFaultsIn(const List& records);

}  // namespace core
