#include "mirror/mirror_target.h"

#include <libpq-fe.h>

#include <memory>
#include <string>

#include "platform/error.h"

namespace ionlog {
namespace {

struct ConninfoFree {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

}  // namespace

void ValidateMirrorTarget(const MirrorTarget& target) {
  if (!target.service.empty() && !target.connection.empty())
    throw Error("Для зеркала указана и служба, и строка подключения: оставьте одно из двух");
  if (!target.configured()) throw Error("Для зеркала не указан сервер");
  if (target.connection.empty()) return;
  char* message = nullptr;
  std::unique_ptr<PQconninfoOption, ConninfoFree> options(
      PQconninfoParse(target.connection.c_str(), &message));
  if (!options) {
    // libpq's message may quote the string; the string is known to hold no password only once
    // it parses, so the message is not shown.
    if (message != nullptr) PQfreemem(message);
    throw Error("Строка подключения зеркала не читается");
  }
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    if (std::string(option->keyword) == "password" && option->val != nullptr)
      throw Error(
          "Строка подключения зеркала содержит пароль: уберите его и запишите пароль в файл "
          "паролей PostgreSQL (.pgpass)");
  }
}

std::vector<std::pair<std::string, std::string>> ConnectionParameters(
    const MirrorTarget& target, const std::string& application_name) {
  // A connection string that sets these wins over them: a dead server is noticed
  // within seconds, and the server's activity list names the program.
  std::vector<std::pair<std::string, std::string>> parameters{
      {"connect_timeout", "10"}, {"fallback_application_name", application_name}};
  if (!target.connection.empty()) parameters.emplace_back("dbname", target.connection);
  if (!target.service.empty()) parameters.emplace_back("service", target.service);
  return parameters;
}

}  // namespace ionlog
