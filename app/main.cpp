#include "app/Entry.h"

int main(int argc, char** argv)
{
    return Entry::Main(argc, argv);
}
