/*
 * Fixed word lists from which sample people and addresses can be put together: given names with
 * their other forms, family names, streets, towns and occupations. The tables have internal
 * linkage, so other code reaches them only through the accessors at the end, which return
 * read-only spans over them without copying. Nothing here draws at random or keeps state; choosing
 * a row and combining the parts is left to the caller. Rows are told apart only by position, so
 * inserting or reordering them changes what a repeated sequence of indexes yields.
 */
#include "tools/sample/sample_names.h"

namespace tessel::sample {

namespace {

// Each row holds a name, a short form, another spelling, and a longer name that begins with the
// first one, as Eric does in Erick; a blank means the row has no such form, so check before using
// one. Short forms are listed because they can't be computed: Bob is no prefix of Robert. Forms
// aren't unique to a row: Jon is the other spelling of John and the short form of Jonathan, while
// Steven and Stephen are rows of their own that name each other and share Steve.
constexpr GivenName kMale[] = {
    {"James", "Jim", "", ""},         {"John", "", "Jon", ""},          {"Robert", "Bob", "", ""},
    {"Michael", "Mike", "", ""},      {"William", "Bill", "", ""},      {"David", "Dave", "", ""},
    {"Richard", "Rick", "", ""},      {"Joseph", "Joe", "", ""},        {"Thomas", "Tom", "", ""},
    {"Charles", "Chuck", "", ""},     {"Christopher", "Chris", "", ""}, {"Daniel", "Dan", "", ""},
    {"Matthew", "Matt", "", ""},      {"Anthony", "Tony", "", ""},      {"Mark", "", "Marc", ""},
    {"Steven", "Steve", "Stephen", ""}, {"Paul", "", "", ""},           {"Andrew", "Andy", "", ""},
    {"Joshua", "Josh", "", ""},       {"Kevin", "", "", ""},            {"Brian", "", "Bryan", ""},
    {"George", "", "", ""},           {"Edward", "Ed", "", ""},         {"Ronald", "Ron", "", ""},
    {"Timothy", "Tim", "", ""},       {"Jason", "", "", ""},            {"Jeffrey", "Jeff", "Jeffery", ""},
    {"Ryan", "", "", ""},             {"Jacob", "Jake", "", ""},        {"Gary", "", "", ""},
    {"Nicholas", "Nick", "Nicolas", ""}, {"Eric", "", "Erik", "Erick"}, {"Jonathan", "Jon", "", ""},
    {"Stephen", "Steve", "Steven", ""}, {"Larry", "", "", ""},          {"Justin", "", "", ""},
    {"Scott", "", "", ""},            {"Brandon", "", "", ""},          {"Benjamin", "Ben", "", ""},
    {"Samuel", "Sam", "", ""},        {"Frederic", "Fred", "", "Frederick"}, {"Gregory", "Greg", "", ""},
    {"Alexander", "Alex", "", ""},    {"Patrick", "Pat", "", ""},       {"Dominic", "Nic", "", "Dominick"},
    {"Sean", "", "Shawn", ""},        {"Carl", "", "Karl", ""},         {"Allan", "Al", "Alan", ""},
    {"Ethan", "", "", ""},            {"Liam", "", "", ""},             {"Noah", "", "", ""},
    {"Lucas", "Luke", "", ""},        {"Owen", "", "", ""},             {"Logan", "", "", ""},
    {"Connor", "", "Conner", ""},     {"Dylan", "", "Dillon", ""},      {"Mason", "", "", ""},
    {"Hunter", "", "", ""},           {"Wyatt", "", "", ""},            {"Rajesh", "Raj", "", ""},
    {"Wei", "", "", ""},              {"Hiroshi", "", "", ""},          {"Mohammed", "", "Mohamed", ""},
    {"José", "", "Jose", ""},         {"François", "", "Francois", ""}, {"André", "", "Andre", ""},
    {"Jérôme", "", "", ""},           {"Gurpreet", "", "", ""},         {"Arjun", "", "", ""},
};

// Same column order as the male table. The last column keeps the rule that the row's name is its
// beginning: Ann and Anne, Rose and Rosemary. Rows are not linked by similarity: Chloe and Chloé
// both appear, yet neither lists the other, whereas Zoë gives Zoe as its other spelling. Some
// short forms, such as Pat and Alex, occur in the male table too, so a short form alone doesn't
// settle the sex.
constexpr GivenName kFemale[] = {
    {"Mary", "", "Marie", ""},        {"Patricia", "Pat", "", ""},      {"Jennifer", "Jen", "", ""},
    {"Linda", "", "", ""},            {"Elizabeth", "Liz", "", ""},     {"Barbara", "Barb", "", ""},
    {"Susan", "Sue", "", "Susanne"},  {"Jessica", "Jess", "", ""},      {"Sarah", "", "Sara", ""},
    {"Karen", "", "", ""},            {"Nancy", "", "", ""},            {"Lisa", "", "", ""},
    {"Margaret", "Peggy", "", ""},    {"Sandra", "Sandy", "", ""},      {"Ashley", "", "", ""},
    {"Kimberly", "Kim", "Kimberley", ""}, {"Emily", "", "", ""},        {"Donna", "", "", ""},
    {"Michelle", "", "Michele", ""},  {"Carol", "", "", "Carole"},      {"Amanda", "Mandy", "", ""},
    {"Melissa", "Mel", "", ""},       {"Deborah", "Deb", "Debra", ""},  {"Stephanie", "Steph", "", ""},
    {"Rebecca", "Becky", "", ""},     {"Laura", "", "", ""},            {"Sharon", "", "", ""},
    {"Cynthia", "Cindy", "", ""},     {"Kathleen", "Kathy", "", ""},    {"Amy", "", "", ""},
    {"Ann", "", "", "Anne"},          {"Joan", "", "", "Joanne"},       {"Kristin", "", "Kristen", "Kristine"},
    {"Lynn", "", "", "Lynne"},        {"Katherine", "Kate", "Catherine", ""}, {"Teresa", "Terry", "Theresa", ""},
    {"Rose", "", "", "Rosemary"},     {"Heather", "", "", ""},          {"Nicole", "Nikki", "", ""},
    {"Rachel", "", "", ""},           {"Olivia", "Liv", "", ""},        {"Emma", "", "", ""},
    {"Ava", "", "", ""},              {"Sophia", "Sophie", "Sofia", ""}, {"Isabella", "Bella", "", ""},
    {"Mia", "", "", ""},              {"Charlotte", "Charlie", "", ""}, {"Abigail", "Abby", "", ""},
    {"Harper", "", "", ""},           {"Madison", "Maddie", "", ""},    {"Chloe", "", "", ""},
    {"Grace", "", "", ""},            {"Hannah", "", "Hanna", ""},      {"Alexandra", "Alex", "", ""},
    {"Megan", "", "Meghan", ""},      {"Natalie", "", "Nathalie", ""},  {"Priya", "", "", ""},
    {"Mei", "", "", ""},              {"Yuki", "", "", ""},             {"Fatima", "", "", ""},
    {"Zoë", "", "Zoe", ""},           {"Renée", "", "Renee", ""},       {"Chloé", "", "", ""},
    {"Anaïs", "", "", ""},            {"Harpreet", "", "", ""},         {"Aisha", "", "", ""},
};

// The spellings exercise more than plain ASCII: accents, apostrophes (O'Brien), inner capitals
// (DeLuca) and names of two letters (Li, Wu). Keep the source in UTF-8, since the ś in Wiśniewski
// doesn't exist in Latin-1; in UTF-8 an accented letter also takes more than one byte, so byte
// length isn't letter count. Different families can look close, as with MacDonald and McDonald or
// Reed and Reid. James and Scott are male given names as well, so James Scott with its names
// swapped still reads as a plausible person.
constexpr const char* kFamily[] = {
    "Smith",      "Brown",     "Tremblay",  "Martin",    "Roy",        "Wilson",    "MacDonald", "Gagnon",
    "Johnson",    "Taylor",    "Campbell",  "Anderson",  "Jones",      "Leblanc",   "Lee",       "White",
    "Williams",   "Thompson",  "Scott",     "Moore",     "Young",      "Stewart",   "Miller",    "Walker",
    "Clark",      "Robinson",  "Wright",    "Hall",      "Allen",      "King",      "Harris",    "Lewis",
    "Green",      "Baker",     "Adams",     "Nelson",    "Hill",       "Mitchell",  "Roberts",   "Turner",
    "Phillips",   "Parker",    "Evans",     "Edwards",   "Collins",    "Morris",    "Murphy",    "Cook",
    "Rogers",     "Morgan",    "Cooper",    "Peterson",  "Reed",       "Bailey",    "Bell",      "Kelly",
    "Howard",     "Ward",      "Cox",       "Richardson", "Wood",      "Watson",    "Brooks",    "Bennett",
    "Gray",       "James",     "Hughes",    "Price",     "Sanders",    "Myers",     "Long",      "Ross",
    "Foster",     "Powell",    "Jenkins",   "Perry",     "Russell",    "Sullivan",  "Fraser",    "Graham",
    "Hamilton",   "Henderson", "Ferguson",  "Murray",    "Reid",       "Duncan",    "Grant",     "McDonald",
    "McKenzie",   "MacLeod",   "McLean",    "MacKay",    "McIntyre",   "McNeil",    "O'Brien",   "O'Neill",
    "O'Connor",   "DeSousa",   "DeLuca",    "VanDyk",    "Bélanger",   "Côté",      "Gagné",     "Lévesque",
    "Bouchard",   "Pelletier", "Fortin",    "Lavoie",    "Girard",     "Müller",    "Schmidt",   "Schneider",
    "Fischer",    "Weber",     "Becker",    "Wagner",    "Kowalski",   "Nowak",     "Wiśniewski", "Peña",
    "Núñez",      "García",    "Rodriguez", "Martinez",  "Hernandez",  "Lopez",     "Gonzalez",  "Silva",
    "Santos",     "Ferreira",  "Costa",     "Rossi",     "Russo",      "Bianchi",   "Romano",    "Colombo",
    "Sørensen",   "Nielsen",   "Hansen",    "Larsen",    "Olsen",      "Johansson", "Lindqvist", "Virtanen",
    "Chen",       "Wang",      "Li",        "Zhang",     "Liu",        "Huang",     "Wu",        "Zhou",
    "Nguyen",     "Tran",      "Pham",      "Kim",       "Park",       "Choi",      "Tanaka",    "Suzuki",
    "Sato",       "Watanabe",  "Singh",     "Sandhu",    "Gill",       "Dhillon",   "Grewal",    "Sidhu",
    "Patel",      "Shah",      "Sharma",    "Gupta",     "Khan",       "Ali",       "Hussain",   "Ahmed",
    "Bergstrom",  "Lindgren",  "Novak",     "Horvath",   "Kovacs",     "Popescu",   "Ivanov",    "Petrov",
};

// Street name and type only, without house number or town, so nothing here ties a street to a
// town. Some names start with a number: house 12 on "30 St" gives "12 30 St", where only the first
// number is the house. One entry can also end with another, as "Pleasant Valley Rd" does with
// "Valley Rd", so a partial comparison would confuse them.
constexpr const char* kStreets[] = {
    "Main St",        "Pandosy St",     "Bernard Ave",   "Lakeshore Rd",  "Harvey Ave",     "Glenmore Rd",
    "Gordon Dr",      "Springfield Rd", "Richter St",    "Ellis St",      "Water St",       "Ethel St",
    "KLO Rd",         "Benvoulin Rd",   "Cedar Ave",     "Maple St",      "Birch Ave",      "Aspen Dr",
    "Poplar Point Dr", "Okanagan Ave",  "Lakeview Dr",   "Hillcrest Rd",  "Mission Hill Rd", "Orchard Dr",
    "Vineyard Way",   "Sunset Dr",      "Highland Dr",   "Ridge Rd",      "Valley Rd",      "Pine St",
    "30 St",          "32 Ave",         "27 St",         "43 Ave",        "Coldstream Rd",  "Kalamalka Rd",
    "Silver Star Rd", "Pleasant Valley Rd", "Mission Rd", "Okanagan Landing Rd", "Bella Vista Rd", "Middleton Way",
    "Longspoon Dr",   "Turtle Mountain Blvd", "Lavington Rd", "Eastside Rd", "Tronson Rd",   "Commonage Rd",
};

// Each row keeps a town, the first three characters of its postal code and a phone area code
// together, so an address and phone built from one row agree. Towns repeat with different
// prefixes, which also weights an even pick: Vernon has 3 of the 8 rows. A prefix doesn't identify
// a town, since V0E serves Armstrong, Lumby and Enderby.
constexpr Town kFromTowns[] = {
    {"Vernon", "V1T", "250"},   {"Vernon", "V1H", "250"},     {"Vernon", "V1B", "250"},
    {"Coldstream", "V1B", "250"}, {"Armstrong", "V0E", "250"}, {"Lumby", "V0E", "250"},
    {"Lake Country", "V4V", "778"}, {"Enderby", "V0E", "250"},
};

// Overlaps the FROM table on purpose-neutral data: Vernon V1T and Lake Country V4V stand in both,
// so a town or prefix can't prove which side an address belongs to. Kelowna fills 4 of the 8 rows,
// one of them with area code 778 instead of 250.
constexpr Town kIntoTowns[] = {
    {"Kelowna", "V1Y", "250"}, {"Kelowna", "V1W", "250"},      {"Kelowna", "V1V", "778"},
    {"Kelowna", "V1X", "250"}, {"West Kelowna", "V4T", "250"}, {"Lake Country", "V4V", "778"},
    {"Peachland", "V0H", "250"}, {"Vernon", "V1T", "250"},
};

constexpr const char* kOccupations[] = {
    "Nurse",    "Teacher",   "Electrician", "Accountant", "Engineer",   "Clerk",
    "Manager",  "Mechanic",  "Technician",  "Cashier",    "Carpenter",  "Analyst",
    "Driver",   "Chef",      "Pharmacist",  "Designer",   "Consultant", "Administrator",
};

}  // namespace

// The span takes its length from the array, so a new row needs no count changed here. The arrays
// last as long as the program, so a caller may keep the span or pointers into it.
std::span<const GivenName> MaleNames() { return kMale; }
std::span<const GivenName> FemaleNames() { return kFemale; }
// The second const is needed because the array's pointers are themselves constant; a span of plain
// const char* would not bind to it.
std::span<const char* const> FamilyNames() { return kFamily; }
std::span<const char* const> StreetNames() { return kStreets; }
std::span<const Town> FromTowns() { return kFromTowns; }
std::span<const Town> IntoTowns() { return kIntoTowns; }
std::span<const char* const> Occupations() { return kOccupations; }

}  // namespace tessel::sample
