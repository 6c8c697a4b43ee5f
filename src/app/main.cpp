// The program's entry point: runs the application.
#include "app/Startup.h"

int main(int argc, char** argv) { return app::RunApplication(argc, argv); }
