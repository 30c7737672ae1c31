// Planted as cmd.exe by the commands test where the search path would find it first: it makes
// no folder, so a command that ran it instead of the system's interpreter shows.
int main() { return 0; }
