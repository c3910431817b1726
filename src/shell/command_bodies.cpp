/*
 * Keeps two name-keyed maps: command bodies and, per record type, a pair of argument readers (one
 * record and a list). A body is accepted only for a name found in the command table, and only
 * once. all_command_bodies builds one instance by passing it to each subsystem's registration
 * function in turn. A duplicate or unknown name there throws std::logic_error out of
 * all_command_bodies. Lookups return pointers into the maps, valid while the object lives
 * unchanged.
 */
#include "shell/command_bodies.hpp"

#include <stdexcept>

#include "shell/command_table.hpp"
#include "downloads/download_commands.hpp"
#include "catalogue/catalogue_commands.hpp"
#include "catalogue/home_commands.hpp"
#include "extensions/extension_commands.hpp"
#include "extensions/package_commands.hpp"
#include "extensions/repository_commands.hpp"
#include "storage/storage_commands.hpp"
#include "playback/playback_commands.hpp"

namespace rh::shell {

void CommandBodies::add(std::string_view command, CommandBody body) {
  // Checking the table first stops a body from being stored under a name the dispatcher would
  // never route to it.
  if (!find_command(command)) throw std::logic_error("no command named " + std::string(command));
  // On a second registration emplace leaves the existing entry in place and reports false in
  // .second, which becomes the throw.
  if (!bodies_.emplace(std::string(command), std::move(body)).second)
    throw std::logic_error("command " + std::string(command) + " already has a body");
}

void CommandBodies::add_record_readers(std::string_view record_name, RecordReader one, RecordReader list) {
  // Unlike add, registering a record name again replaces both readers without complaint.
  records_.insert_or_assign(std::string(record_name), std::make_pair(std::move(one), std::move(list)));
}

const CommandBody* CommandBodies::find(std::string_view command) const {
  // The std::less<> comparator lets a string_view look up the key without building a std::string.
  auto it = bodies_.find(command);
  return it == bodies_.end() ? nullptr : &it->second;
}

const RecordReader* CommandBodies::record_reader(std::string_view record_name, bool list) const {
  auto it = records_.find(record_name);
  if (it == records_.end()) return nullptr;
  // The second of the pair is the vector reader and the first the single one; an unknown record
  // name gives null.
  return list ? &it->second.second : &it->second.first;
}

CommandBodies all_command_bodies() {
  CommandBodies bodies;
  // One line per subsystem, added as each subsystem's commands are built:
  storage::register_storage_commands(bodies);
  extensions::register_extension_commands(bodies);
  extensions::register_repository_commands(bodies);
  extensions::register_package_commands(bodies);
  catalogue::register_catalogue_commands(bodies);
  catalogue::register_home_commands(bodies);
  playback::register_playback_commands(bodies);
  downloads::register_download_commands(bodies);
  return bodies;
}

}  // namespace rh::shell
