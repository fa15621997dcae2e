#include "tuning/ScalaFile.h"

// Placeholder until the reader lands.
namespace mt
{
ScalaResult parseScala (const std::string&) { ScalaResult r; r.error = "Keine Scala-Datei: Beschreibung oder Anzahl fehlt"; return r; }
std::string scalaFileText (const std::string&, const std::vector<double>&) { return {}; }
std::string scalaFileName (const std::string& name) { return name; }
}
