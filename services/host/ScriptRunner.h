// Runs a script's steps against the module's window, one step each time the window waits for the user, as a
// person would act: keys go to the focused control, clicks through the mouse, answers into the queues the
// scripted user, the pick windows and the pop-up menus take them from. Components are found by name among
// everything the window owns ("Owner.Name" paths too), then on the other forms showing. Steps that only queue answers and come before any other
// run before the module makes its window, so boxes shown while it starts can be answered.
//
// Log lines it writes (UTF-8): "> <step as written>" as each step starts, "snapshot <file>", "echo <text>",
// "unused answers=<n> picks=<n> popups=<n>" for answers never asked for, and
// "script-error line=<n> text=\"...\"" when a step cannot be done; then the script stops.
#pragma once

#include "services/host/ScriptFile.h"
#include "services/host/ScriptUser.h"

#include <functional>
#include <string>

class TCustomForm;
class TCustomGrid;
class THostObject;

// How a script makes a cell of a kind of grid current: row counts from 1 at the first row below the titles (0: the
// row the grid is on, which stays as it is), field names the column. Raises EScriptError when the grid has no
// such cell. The string grid's finder is built in (field: the column's title text in the first row, or
// "#<column index>"); a data grid registers one that moves its dataset to the record and selects the field's
// column.
using TGridCellSelector = std::function<void(TCustomGrid& grid, Integer row, const AnsiString& field)>;
// The selector for grids of the class and its descendants; a nearer class's selector wins.
void RegisterScriptGridCells(TClass gridClass, TGridCellSelector selector);

class TScriptRunner {
public:
    TScriptRunner(TScript script, TScriptUser& user, THostObject& host, TScriptUser::TLogLine log,
                  std::string snapshotFolder);

    // The leading steps that only queue answers, run before the window exists.
    void RunPrelude();
    // Runs the next step in the window; false once the script has ended (the first such call also reports the
    // answers left unused and drops them).
    bool Step(TCustomForm& window);
    // The script has ended: every step ran or one failed, and Step said so.
    bool Drained() const { return m_drained; }
    bool Failed() const { return m_failed; }
    // Every step ran and none failed.
    bool Complete() const { return m_drained && !m_failed && m_next >= m_script.Steps.size(); }
    // The window went away, or never came, with steps left: the first of them is reported and the script fails.
    void WindowGone();

private:
    void Start(const TScriptStep& step);
    void Run(const TScriptStep& step, TCustomForm& root);
    void RunGuarded(const TScriptStep& step, TCustomForm& root);
    void Queue(const TScriptStep& step);
    void Fail(const TScriptStep& step, const AnsiString& problem);
    void Drain();
    void Snapshot(const TScriptStep& step, TCustomForm& root);
    static bool OnlyQueues(const TScriptStep& step);

    TScript m_script;
    TScriptUser& m_user;
    THostObject& m_host;
    TScriptUser::TLogLine m_log;
    std::string m_snapshotFolder;
    size_t m_next = 0;
    bool m_failed = false;
    bool m_drained = false;
    bool m_running = false;
};
