#include "core/store/undo_history.h"

#include <vector>

namespace core {

namespace {

// One step: what one command changed, in the parts the journal gave while
// it ran (most commands give one).
struct Step {
    QString name;  // empty: silent
    std::vector<StoreChange> parts;

    bool named() const { return !name.isEmpty(); }
    bool empty() const { return parts.empty(); }
    bool effective() const {
        for (const StoreChange& part : parts) {
            if (part.effective())
                return true;
        }
        return false;
    }
    std::size_t bytes() const {
        std::size_t n = 0;
        for (const StoreChange& part : parts)
            n += part.bytes();
        return n;
    }
    QStringList kinds() const {
        QStringList out;
        for (const StoreChange& part : parts)
            out += part.kinds();
        return out;
    }
    // The parts taken back last first, or done again first first. A part
    // that finds the store elsewhere stops it; the parts already moved go
    // back, so a step moves whole or not at all.
    bool revert() {
        for (std::size_t i = parts.size(); i-- > 0;) {
            if (!parts[i].revert()) {
                for (std::size_t k = i + 1; k < parts.size(); ++k)
                    parts[k].reapply();
                return false;
            }
        }
        return true;
    }
    bool reapply() {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!parts[i].reapply()) {
                for (std::size_t k = i; k-- > 0;)
                    parts[k].revert();
                return false;
            }
        }
        return true;
    }
};

// The main line of steps, of which the first `position` are done; the
// silent steps made while something could be redone wait in `aside`, done,
// above the main line's `position`. The saved state is the main line at
// `savedPosition` with the first `savedAside` steps aside done; a negative
// position means it cannot be reached any more.
struct History {
    bool enabled = false;
    UndoHistory::Limits limits;
    std::vector<Step> line;
    std::size_t position = 0;
    std::vector<Step> aside;
    // What the command that runs changed so far, where something asked
    // before it ended.
    std::vector<StoreChange> open;
    bool savedKnown = false;
    long savedPosition = 0;
    std::size_t savedAside = 0;
    int named = 0;
    std::size_t bytes = 0;
    int dropped = 0;
};

// Per thread: the window's thread keeps the history; any other has none.
thread_local History history;

bool anyEffective(const std::vector<Step>& steps, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < steps.size(); ++i) {
        if (steps[i].effective())
            return true;
    }
    return false;
}

void count(const Step& step, int sign) {
    history.named += sign * (step.named() ? 1 : 0);
    if (sign > 0)
        history.bytes += step.bytes();
    else
        history.bytes -= std::min(history.bytes, step.bytes());
}

// Drops the main line from `from` on (the redo list).
void dropRedo() {
    History& h = history;
    if (h.position >= h.line.size())
        return;
    if (h.savedKnown && h.savedAside == 0 && h.savedPosition > static_cast<long>(h.position)) {
        // The saved state is ahead: still the same work when no step up to
        // it changed any.
        h.savedPosition =
            anyEffective(h.line, h.position, static_cast<std::size_t>(h.savedPosition))
                ? -1
                : static_cast<long>(h.position);
    }
    for (std::size_t i = h.position; i < h.line.size(); ++i)
        count(h.line[i], -1);
    h.line.erase(h.line.begin() + static_cast<std::ptrdiff_t>(h.position), h.line.end());
}

// The steps aside join the main line.
void joinAside() {
    History& h = history;
    if (h.aside.empty())
        return;
    if (h.savedKnown && h.savedAside > 0) {
        h.savedPosition = static_cast<long>(h.position + h.savedAside);
        h.savedAside = 0;
    }
    for (Step& s : h.aside)
        h.line.push_back(std::move(s));
    h.position += h.aside.size();
    h.aside.clear();
}

void keepWithinLimits() {
    History& h = history;
    while (h.named > h.limits.steps || h.bytes > h.limits.bytes) {
        if (h.position > 0) {
            const Step& oldest = h.line.front();
            if (h.savedKnown && h.savedPosition >= 0) {
                if (h.savedPosition > 0)
                    --h.savedPosition;
                else if (oldest.effective())
                    h.savedPosition = -1;
            }
            if (oldest.named())
                ++h.dropped;
            count(oldest, -1);
            h.line.erase(h.line.begin());
            --h.position;
        } else if (h.position < h.line.size()) {
            for (std::size_t i = h.position; i < h.line.size(); ++i)
                h.dropped += h.line[i].named() ? 1 : 0;
            dropRedo();
            joinAside();
        } else {
            break;
        }
    }
}

void push(Step step) {
    History& h = history;
    if (step.empty())
        return;
    count(step, +1);
    if (!step.named()) {
        if (h.position < h.line.size()) {
            h.aside.push_back(std::move(step));
        } else {
            h.line.push_back(std::move(step));
            ++h.position;
        }
    } else {
        dropRedo();
        joinAside();
        h.line.push_back(std::move(step));
        ++h.position;
    }
    keepWithinLimits();
}

// What changed since the last step, as its parts.
std::vector<StoreChange> takeParts() {
    std::vector<StoreChange> parts = std::move(history.open);
    history.open.clear();
    StoreChange last = StoreJournal::take();
    if (!last.empty())
        parts.push_back(std::move(last));
    return parts;
}

void closeSilent() {
    if (history.enabled)
        push({QString(), takeParts()});
}

// Takes back every step aside (before an undo or a redo).
bool revertAside(QStringList& kinds) {
    History& h = history;
    while (!h.aside.empty()) {
        Step& s = h.aside.back();
        if (!s.revert())
            return false;
        kinds += s.kinds();
        if (h.savedKnown && h.savedAside >= h.aside.size()) {
            h.savedPosition = -1;
            h.savedAside = 0;
        }
        count(s, -1);
        h.aside.pop_back();
    }
    return true;
}

UndoHistory::Result diverged(UndoHistory::Result result) {
    UndoHistory::clear();
    StoreJournal::restart();
    result.outcome = UndoHistory::Result::Outcome::Diverged;
    return result;
}

}  // namespace

void UndoHistory::enable(bool on) {
    clear();
    history.enabled = on;
    StoreJournal::enable(on);
}

bool UndoHistory::enabled() {
    return history.enabled;
}

void UndoHistory::setLimits(Limits limits) {
    history.limits = limits;
    keepWithinLimits();
}

UndoHistory::Limits UndoHistory::limits() {
    return history.limits;
}

void UndoHistory::beginCommand() {
    closeSilent();
}

void UndoHistory::endCommand(const QString& name) {
    if (!history.enabled)
        return;
    Step step{name, takeParts()};
    if (!step.effective())
        step.name.clear();
    push(std::move(step));
}

void UndoHistory::markSaved() {
    if (!history.enabled)
        return;
    closeSilent();
    History& h = history;
    h.savedKnown = true;
    h.savedPosition = static_cast<long>(h.position);
    h.savedAside = anyEffective(h.aside, 0, h.aside.size()) ? h.aside.size() : 0;
}

void UndoHistory::startFresh(bool saved) {
    const bool on = history.enabled;
    clear();
    if (!on)
        return;
    StoreJournal::restart();
    history.savedKnown = true;
    history.savedPosition = saved ? 0 : -1;
}

void UndoHistory::clear() {
    const bool on = history.enabled;
    const Limits limits = history.limits;
    history = History();
    history.enabled = on;
    history.limits = limits;
}

void UndoHistory::forgetSteps() {
    if (!history.enabled)
        return;
    closeSilent();
    const bool known = history.savedKnown;
    const bool unsaved = unsavedChanges().value_or(true);
    clear();
    StoreJournal::restart();
    history.savedKnown = known;
    history.savedPosition = unsaved ? -1 : 0;
}

QString UndoHistory::undoName() {
    const History& h = history;
    for (std::size_t i = h.position; i-- > 0;) {
        if (h.line[i].named())
            return h.line[i].name;
    }
    return {};
}

QString UndoHistory::redoName() {
    const History& h = history;
    for (std::size_t i = h.position; i < h.line.size(); ++i) {
        if (h.line[i].named())
            return h.line[i].name;
    }
    return {};
}

UndoHistory::Result UndoHistory::undo() {
    Result result;
    if (!history.enabled)
        return result;
    closeSilent();
    if (undoName().isEmpty())
        return result;
    History& h = history;
    if (!revertAside(result.kinds))
        return diverged(result);
    while (h.position > 0) {
        Step& s = h.line[h.position - 1];
        if (!s.revert())
            return diverged(result);
        result.kinds += s.kinds();
        --h.position;
        if (s.named()) {
            result.name = s.name;
            break;
        }
    }
    StoreJournal::restart();
    result.kinds.removeDuplicates();
    result.outcome = Result::Outcome::Done;
    return result;
}

UndoHistory::Result UndoHistory::redo() {
    Result result;
    if (!history.enabled)
        return result;
    closeSilent();
    if (redoName().isEmpty())
        return result;
    History& h = history;
    if (!revertAside(result.kinds))
        return diverged(result);
    while (h.position < h.line.size()) {
        Step& s = h.line[h.position];
        // The silent steps after the named one follow it; the next named
        // one waits.
        if (s.named() && !result.name.isEmpty())
            break;
        if (!s.reapply())
            return diverged(result);
        result.kinds += s.kinds();
        ++h.position;
        if (s.named())
            result.name = s.name;
    }
    StoreJournal::restart();
    result.kinds.removeDuplicates();
    result.outcome = Result::Outcome::Done;
    return result;
}

std::optional<bool> UndoHistory::unsavedChanges() {
    History& h = history;
    if (!h.enabled || !h.savedKnown)
        return std::nullopt;
    // What changed since the last step counts too; it stays the command's
    // that runs.
    StoreChange part = StoreJournal::take();
    if (!part.empty())
        h.open.push_back(std::move(part));
    for (const StoreChange& open : h.open) {
        if (open.effective())
            return true;
    }
    if (h.savedPosition < 0)
        return true;
    const std::size_t saved = static_cast<std::size_t>(h.savedPosition);
    if (h.savedAside > 0) {
        if (h.position != saved || h.aside.size() < h.savedAside)
            return true;
        return anyEffective(h.aside, h.savedAside, h.aside.size());
    }
    if (anyEffective(h.aside, 0, h.aside.size()))
        return true;
    return anyEffective(h.line, std::min(saved, h.position), std::max(saved, h.position));
}

int UndoHistory::takeDropped() {
    const int n = history.dropped;
    history.dropped = 0;
    return n;
}

int UndoHistory::namedSteps() {
    return history.named;
}

std::size_t UndoHistory::bytes() {
    return history.bytes;
}

}  // namespace core
