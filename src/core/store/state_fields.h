#pragma once

#include "core/store/database.h"
#include "core/store/value.h"

#include <QHash>

#include <any>
#include <type_traits>
#include <utility>
#include <vector>

namespace core {

// How a class-level field behaves when a run starts and ends.
enum class RunTravel {
    // Not carried by a run; only a fresh program resets it.
    Stays,
    // The run works on a copy; a commit hands the copy back.
    Copied,
    // A list of the store's records: the run's copy holds the store copy's
    // records, and a commit gives back the window's own record wherever
    // the run left it unchanged.
    Records,
    // Carried as Copied, and also handed back by a run that fails or is
    // cancelled: the log says what happened.
    Log,
};

// One class-level field of the program: the state a fresh program resets
// and, unless it stays, the state a run carries to the script thread and
// back. Every field enters the table where it is defined, with
// CORVANE_STATE_FIELD, so that a run, a commit and a reset cannot forget it.
class StateField {
  public:
    StateField(const char* name, RunTravel travel);
    virtual ~StateField() = default;
    StateField(const StateField&) = delete;
    StateField& operator=(const StateField&) = delete;

    const char* name() const { return name_; }
    RunTravel travel() const { return travel_; }

    // Each works on the calling thread's field.
    // A copy for a run (records as the store copy's).
    virtual std::any capture(const Database::StoreCopy& store) const = 0;
    // The value, moved out; the field is left empty.
    virtual std::any take() = 0;
    virtual void install(std::any&& value) = 0;
    // Records of the run that a commit replaced by the window's own.
    virtual void remap(std::any& value, const QHash<const void*, Value>& chosen) const;
    // Back to the value a fresh program starts with.
    virtual void reset() = 0;

  private:
    const char* name_;
    RunTravel travel_;
};

class StateFields {
  public:
    // Every field, in the order the program registered them.
    static const std::vector<StateField*>& all();
    // Resets every field of the calling thread.
    static void resetAll();
    // The field of that name ("FrameLogs::LOG_TEXT"), or null.
    static const StateField* find(const char* name);

  private:
    friend class StateField;
    static std::vector<StateField*>& table();
};

// A field that is a plain variable (a static member, thread_local or not).
template <class T>
class VariableField final : public StateField {
  public:
    using Ref = T& (*)();
    VariableField(const char* name, RunTravel travel, Ref ref)
        : StateField(name, travel), ref_(ref), initial_(fresh(ref())) {}

    std::any capture(const Database::StoreCopy& store) const override {
        if constexpr (std::is_same_v<T, List>) {
            if (travel() == RunTravel::Records)
                return Database::inCopy(ref_(), store);
        }
        return T(ref_());
    }
    std::any take() override { return T(std::exchange(ref_(), T(initial_))); }
    void install(std::any&& value) override { ref_() = std::any_cast<T&&>(std::move(value)); }
    void remap(std::any& value, const QHash<const void*, Value>& chosen) const override {
        if constexpr (std::is_same_v<T, List>) {
            for (Value& row : std::any_cast<List&>(value)) {
                if (!row.isList())
                    continue;
                const auto at = chosen.constFind(&row.list());
                if (at != chosen.constEnd())
                    row = *at;
            }
        } else {
            (void)value;
            (void)chosen;
        }
    }
    void reset() override { ref_() = fresh(initial_); }

  private:
    // Values are shared objects: a reset must not hand out the kept one.
    static T fresh(const T& v) {
        if constexpr (std::is_same_v<T, Value>)
            return v.deepCopy();
        else
            return v;
    }
    Ref ref_;
    T initial_;
};

}  // namespace core

#define CORVANE_STATE_CONCAT_(a, b) a##b
#define CORVANE_STATE_CONCAT(a, b) CORVANE_STATE_CONCAT_(a, b)

// Enters a field in the table of the program's state, beside its
// definition: CORVANE_STATE_FIELD(FrameLogs::LOG_TEXT, RunTravel::Log).
#define CORVANE_STATE_FIELD(variable, travel)                                                   \
    static ::core::VariableField<std::remove_cvref_t<decltype(variable)>> CORVANE_STATE_CONCAT( \
        stateField_, __LINE__)(                                                                 \
        #variable, ::core::travel,                                                              \
        []() -> std::remove_cvref_t<decltype(variable)>& { return variable; })
