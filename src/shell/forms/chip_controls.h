// The main window's parts that follow the chosen chip: the Go list with its
// ticks, the Go and Run buttons, the operation commands of the tool bar and
// the menu. Each shows ChipWindow; the Go list also writes the operator's ticks
// back.
#pragma once

#include <QAction>
#include <functional>
#include <string>

class QListWidget;
class QPushButton;

// Items and ticks of the Go list (CheckListBox1).
void ShowGoList(QListWidget* list);
// The operator's ticks, and captions changed in the list, go to ChipWindow.
void ConnectGoList(QListWidget* list);

void ShowGoButtons(QPushButton* go, QPushButton* run);

// Tool-bar buttons and menu commands of operations 21..29 ("ToolErase" and
// "Erase" ...) and "Search", looked up by name; a name without action is passed over.
void ShowCommandStates(const std::function<QAction*(const std::string& name)>& action);

// The handler of each operation command by its action name; nullptr for others.
std::function<void()> OperationHandler(const std::string& action);
