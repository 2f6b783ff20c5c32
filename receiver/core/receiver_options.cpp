#include "receiver_options.h"

ReceiverOptions ParseReceiverOptions(const std::vector<std::string>& args) {
  ReceiverOptions options;
  std::string command_line;
  for (const std::string& arg : args) {
    if (arg == "--headless") options.headless = true;
    command_line += arg + " ";
  }
  // Found anywhere in the command line, inside other words too, as a
  // launcher may quote or join its arguments.
  options.to_tray = command_line.find("-toTray") != std::string::npos;
  return options;
}
