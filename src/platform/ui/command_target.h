#pragma once
// What a window offers to command routing. The frame asks the active view first, then itself,
// then the application; the first receiver that answers true has handled the command.
#include <optional>

namespace zev {

struct CommandState {
    bool enabled = true;
    // Set for commands that show a check mark (the drawing modes, the grid, logarithm...).
    std::optional<bool> checked;
};

class CommandTarget {
  public:
    virtual ~CommandTarget() = default;

    // Returns true when the command was this receiver's; false passes it on.
    virtual bool handleCommand(int id) = 0;

    // std::nullopt when the command is not this receiver's, so the next one is asked.
    virtual std::optional<CommandState> commandState(int id) const = 0;
};

}  // namespace zev
