#pragma once

#include "core/operations/TransferEngine.h"

#include <string>

namespace varomel::app {

// What a copy or move is to the user. A rename the engine carries out as a move, but the user
// gave a new name, so its titles, questions and undo entry speak of renaming.
enum class TransferAction { copy, move, rename };

namespace Transfers {

// The engine's kind that carries the action out.
TransferEngine::Kind engineKind(TransferAction action);
// "Copy", "Move" or "Rename", in the interface's language.
std::string verb(TransferAction action);

}  // namespace Transfers

}  // namespace varomel::app
