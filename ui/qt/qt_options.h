#pragma once
// The options QApplication takes from the command line itself (Qt 6, with
// the X11 ones), so the program leaves them to Qt instead of refusing them.

#include "forms/command_line.h"

namespace tarvex::qtui {

inline constexpr ToolkitOption kQtOptions[] = {
    {"platform", ToolkitOption::Form::Value},
    {"platformpluginpath", ToolkitOption::Form::Value},
    {"platformtheme", ToolkitOption::Form::Value},
    {"plugin", ToolkitOption::Form::Value},
    {"qwindowgeometry", ToolkitOption::Form::Value},
    {"qwindowtitle", ToolkitOption::Form::Value},
    {"qwindowicon", ToolkitOption::Form::Value},
    {"session", ToolkitOption::Form::Value},
    {"style", ToolkitOption::Form::Value},
    {"stylesheet", ToolkitOption::Form::Value},
    {"style", ToolkitOption::Form::Joined},
    {"stylesheet", ToolkitOption::Form::Joined},
    {"qmljsdebugger", ToolkitOption::Form::Joined},
    {"reverse", ToolkitOption::Form::Flag},
    {"widgetcount", ToolkitOption::Form::Flag},
    // X11
    {"display", ToolkitOption::Form::Value},
    {"geometry", ToolkitOption::Form::Value},
    {"title", ToolkitOption::Form::Value},
    {"icon", ToolkitOption::Form::Value},
    {"name", ToolkitOption::Form::Value},
    {"sync", ToolkitOption::Form::Flag},
    {"nograb", ToolkitOption::Form::Flag},
    {"dograb", ToolkitOption::Form::Flag},
};

inline constexpr char kQtOptionsNote[] =
    "Qt's own options, such as -platform NAME, -display DISPLAY or -style NAME,\n"
    "are passed on to Qt.";

}  // namespace tarvex::qtui
