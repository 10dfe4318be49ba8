/*
 * Passes the command line and installViewLayer to zorMain, returning its result as the exit
 * status.
 */
#include "AppMain.h"
#include "ViewLayer.h"

int main(int argc, char** argv)
{
    return zorMain(argc, argv, installViewLayer);
}
