/*
 * Hands the command line to a static application object and returns its run result.
 */
#include "ui/main/demo_app.h"

static CDemoApp theApp;

int main(int argc, char** argv) { return theApp.run(argc, argv); }
