#pragma once

// The program's entry and its start-up routine, in the order the application
// framework runs them.
namespace Entry {

// Runs the program and returns the process's exit status.
int Main(int& argc, char** argv);

// Called once by the framework's initialisation.
void Startup();

void RegisterPlugins();
void InitFileTypes();
void NewAppInstance();
void ApplicationAddMenuHandlers();
void MakeDefaultView();

}  // namespace Entry
