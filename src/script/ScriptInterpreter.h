#pragma once

#include "script/ScriptApplicationResolver.h"
#include "script/SyntaxTree.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pelorin::syntax {

// The state of one execution of a program: its variables and the applications of the tell
// blocks it is inside.
class ExecutionContext {
public:
    ExecutionContext(const ScriptProgram &program, ScriptApplicationResolver *resolver,
                     std::uint64_t budget);

    // Spends `cost` of the execution's budget: one per statement and loop turn, and the weight of
    // every value built or walked. Throws -1712 once the budget is spent, and again on every
    // later charge, so that no `try` can keep a runaway script going.
    void charge(std::uint64_t cost);

    ScriptValue variable(int slot) const;
    void setVariable(int slot, ScriptValue value) { variables_[slot] = std::move(value); }

    // The application of the innermost tell; throws -1728 (naming `what`) outside any tell.
    const std::shared_ptr<ScriptableApplication> &application(const QString &what) const;
    const std::shared_ptr<ScriptableApplication> *currentApplication() const;
    std::shared_ptr<ScriptableApplication> resolve(const QString &bundleID) const;
    void pushApplication(std::shared_ptr<ScriptableApplication> application);
    void popApplication() { applications_.pop_back(); }

    ScriptValue result;   // the value of the last statement
    ScriptValue returned; // set by `return`

private:
    const ScriptProgram &program_;
    ScriptApplicationResolver *resolver_;
    std::vector<std::optional<ScriptValue>> variables_;
    std::vector<std::shared_ptr<ScriptableApplication>> applications_;
    std::uint64_t budgetLeft_;
};

Flow executeBlock(const Block &block, ExecutionContext &context);

} // namespace pelorin::syntax

namespace pelorin {

class ScriptInterpreter {
public:
    // Twenty times what listing ten thousand tabs costs (measured: under 5 million), and a runaway
    // script stops within a second or two.
    static constexpr std::uint64_t defaultBudget = 100'000'000;

    // Runs a compiled program and returns its result: what `return` gave, else the value of the
    // last statement. Throws a ScriptError when the script fails, -1712 when it spends more than
    // `budget` (see ExecutionContext::charge).
    static ScriptValue run(const ScriptProgram &program, ScriptApplicationResolver *resolver,
                           std::uint64_t budget = defaultBudget);
};

} // namespace pelorin
