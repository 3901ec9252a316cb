#pragma once

// Python headers come first: Qt's keywords clash with them.
#include <pybind11/pybind11.h>

#include <QString>
#include <QStringList>

namespace api {

// A failure the module raises as one of its own exceptions.
struct ApiError {
    enum class Kind { File, Script, Access, Changed, Locked, Other };
    Kind kind;
    QString message;
    QStringList rows;  // a script failure's error rows
    QString log;       // and the whole log text of its run
    QString path;      // the file a refused save would have replaced
};

// The project open in this process. The core keeps one project at a time,
// so opening another closes this one: it then raises FileError.
class Project {
  public:
    static Project open(pybind11::handle path, pybind11::handle workspace, pybind11::handle code);

    // ---- reading
    QString name() const;
    int level() const;
    QString log() const;
    QStringList definitions(const QString& list) const;
    pybind11::list attos(pybind11::handle machine) const;
    pybind11::dict settings(pybind11::handle machine) const;
    pybind11::dict edits(pybind11::handle machine) const;
    void requireMachine(pybind11::handle machine) const;

    // ---- files
    void save(bool force) const;
    void saveAs(pybind11::handle name, bool force) const;
    void close();
    bool closed() const;

    // ---- runs
    pybind11::dict map(pybind11::handle machines, bool strict) const;
    QString generate(pybind11::handle generator, pybind11::handle machines, bool strict) const;
    QString generateProject(pybind11::handle generator, bool strict) const;
    pybind11::object diff(pybind11::handle other) const;
    QString explain(pybind11::handle machine, pybind11::handle tag, pybind11::handle member) const;

    // ---- changes
    void addAtto(pybind11::handle machine, pybind11::handle component, pybind11::handle tag,
                 pybind11::handle position) const;
    void moveAtto(pybind11::handle machine, pybind11::handle tag, pybind11::handle position) const;
    void removeAtto(pybind11::handle machine, pybind11::handle tag) const;
    void setSetting(pybind11::handle machine, pybind11::handle setting,
                    pybind11::handle value) const;
    void setEdit(pybind11::handle machine, pybind11::handle tag, pybind11::handle member,
                 pybind11::handle value) const;
    void setEditable(pybind11::handle component, pybind11::handle member, bool editable) const;
    void clearEdit(pybind11::handle machine, pybind11::handle tag, pybind11::handle member) const;
    void setTable(pybind11::handle component, pybind11::handle table) const;
    void setAllScript(pybind11::handle text) const;
    void setGenescript(pybind11::handle generator, pybind11::handle component,
                       pybind11::handle text) const;
    void importEngine(pybind11::handle path) const;
    void importGenerator(pybind11::handle path) const;
    void importManifest(pybind11::handle path) const;

  private:
    // Every operation but a data edit first stores the edits set before it.
    void requireOpen() const;
    void requireOpenForEdits() const;
    int session_ = 0;
};

// A text argument, or TypeError naming the argument.
QString textArg(pybind11::handle value, const char* name);

}  // namespace api
