#pragma once

#include <functional>
#include <string>

// The steps of a press after the dialog: unpack the chosen package, delete
// the members the new one does not take, make a PARAM.SFO from the name that
// `readName` gives at that step, pack the package anew in place and delete
// the packer's inputs, writing one status line per step. A path the tools
// cannot be given, or a tool that does not start or fails, ends the rebuild
// with one line on standard error. Returns whether every step ran.
bool rebuildPackage(const std::u16string& chosenPath,
                    const std::function<std::u16string()>& readName);
