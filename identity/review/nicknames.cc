/*
 * Turns a fixed table of blank-separated name groups into answers about which given names may
 * stand for one another. The first lookup splits the table into a map from each name to the
 * numbers of its groups, and later lookups read that map. Tests for a shared name compare group
 * numbers, while listing the other forms goes back from those numbers to the table text. Map and
 * table last until the program exits, so the spans and views handed out stay valid. Matching is
 * exact, so names must arrive in the upper-case comparable form the table is written in.
 */
#include "identity/review/nicknames.h"

#include <algorithm>
#include <map>
#include <string>

namespace tessel {

namespace {

// One group per name: the name first, then its other spellings and short
// forms. A short form may stand for several names (PAT, ALEX, CHRIS).
constexpr std::string_view kGroups[] = {
    "ABIGAIL ABBY ABBIE GAIL",
    "ABRAHAM ABE BRAM",
    "ADRIAN ADE",
    "ALBERT AL BERT BERTIE",
    "ALEXANDER ALEX ALEC ALEK XANDER SANDY SASHA",
    "ALEXANDRA ALEX ALEXA LEXI SANDRA SANDY SASHA",
    "ALFRED AL ALF ALFIE FRED",
    "ALLAN AL ALAN ALLEN",
    "ALISON ALLIE ALLISON ALLY",
    "AMANDA MANDY AMY",
    "ANDREW ANDY DREW",
    "ANGELA ANGIE",
    "ANN ANNE ANNIE ANNA NAN NANCY",
    "ANTHONY TONY ANTON",
    "ANTOINETTE TONI NETTIE",
    "ARTHUR ART ARTIE",
    "BARBARA BARB BARBIE BABS",
    "BARTHOLOMEW BART",
    "BENJAMIN BEN BENJI BENNY",
    "BERNARD BERNIE BERNY",
    "BEVERLY BEV",
    "BRADLEY BRAD",
    "CAMERON CAM",
    "CAROLINE CAROL CARRIE CARRY CARO",
    "CATHERINE CATHY CATE KATE KATIE KATHY KAT",
    "KATHERINE KATHY KATE KATIE KAT KAY",
    "KATHLEEN KATHY KATE KATIE KAY",
    "CHARLES CHARLIE CHUCK CHAS CHAZ",
    "CHARLOTTE CHARLIE LOTTIE LOTTE",
    "CHRISTINA CHRIS CHRISSY TINA",
    "CHRISTINE CHRIS CHRISSY TINA",
    "CHRISTOPHER CHRIS KIT TOPHER",
    "CLIFFORD CLIFF",
    "CONSTANCE CONNIE",
    "CORNELIUS CONNIE NEIL",
    "CYNTHIA CINDY CINDI",
    "DANIEL DAN DANNY",
    "DANIELLE DANI DANNIE ELLIE",
    "DAVID DAVE DAVEY DAVY",
    "DEBORAH DEB DEBBIE DEBBY DEBRA",
    "DENNIS DENNY",
    "DIANA DI DIANE",
    "DOMINIC DOM NIC NICK",
    "DONALD DON DONNIE DONNY",
    "DONNA DON",
    "DOROTHY DOT DOTTIE DOLLY",
    "DOUGLAS DOUG",
    "EDWARD ED EDDIE EDDY NED TED TEDDY",
    "EDMUND ED EDDIE NED",
    "EDWIN ED EDDIE",
    "ELEANOR ELLIE NELL NELLIE NORA",
    "ELIZABETH LIZ LIZZY LIZZIE BETH BETTY BETSY ELIZA LIBBY ELISE ELSIE LISA",
    "EMILY EM EMMY MILLIE",
    "EUGENE GENE",
    "FRANCES FRAN FRANNIE FRANKIE",
    "FRANCIS FRANK FRAN FRANKIE",
    "FRANKLIN FRANK",
    "FREDERICK FRED FREDDIE FREDDY FRITZ",
    "FREDERIC FRED FREDDIE FREDDY",
    "GABRIEL GABE",
    "GABRIELLE GABBY GABI ELLIE",
    "GEOFFREY GEOFF JEFF",
    "GERALD GERRY JERRY",
    "GREGORY GREG GREGG",
    "GWENDOLYN GWEN WENDY",
    "HAROLD HAL HARRY",
    "HENRY HANK HARRY HAL",
    "HERBERT HERB BERT",
    "IGNATIUS IGGY",
    "ISAAC IKE",
    "ISABELLA BELLA IZZY ISABEL ISABELLE",
    "ISABEL BELLA IZZY ISABELLA ISABELLE",
    "JACOB JAKE JAKOB",
    "JACQUELINE JACKIE JACQUIE",
    "JAMES JIM JIMMY JIMMIE JAMIE",
    "JANET JAN JANIE",
    "JEFFREY JEFF JEFFERY GEOFF",
    "JENNIFER JEN JENNY JENNI",
    "JEREMY JERRY",
    "JESSICA JESS JESSIE JESSY",
    "JOHN JACK JOHNNY JON JOHNNIE",
    "JONATHAN JON JONNY NATE",
    "JOSEPH JOE JOEY JO",
    "JOSEPHINE JO JOSIE",
    "JOSHUA JOSH",
    "JUDITH JUDY",
    "KENNETH KEN KENNY",
    "KIMBERLY KIM KIMMY KIMBERLEY",
    "LAWRENCE LARRY LAURIE",
    "LEONARD LEN LENNY LEO",
    "LEWIS LOU LOUIE",
    "LOUIS LOU LOUIE",
    "LOUISE LOU LULU",
    "LUCAS LUKE LUC",
    "MADELINE MADDIE MADDY MADELEINE",
    "MADISON MADDIE MADDY",
    "MARGARET PEGGY MAGGIE MEG MARGE MARGIE GRETA PEG DAISY",
    "MARJORIE MARGE MARGIE",
    "MATTHEW MATT MATTY",
    "MELISSA MEL MISSY",
    "MELANIE MEL",
    "MICHAEL MIKE MICKEY MICK MIKEY",
    "MICHELLE SHELLY MICHELE",
    "MITCHELL MITCH",
    "NATHAN NATE",
    "NATHANIEL NATE NAT NATHAN",
    "NATALIE NAT NATTIE NATHALIE",
    "NICHOLAS NICK NICKY NIC NICOLAS",
    "NICOLE NIKKI NICKY NIC",
    "OLIVIA LIV LIVVY OLLIE",
    "OLIVER OLLIE",
    "PAMELA PAM",
    "PATRICIA PAT PATTY PATSY TRISH TRICIA",
    "PATRICK PAT PADDY RICK",
    "PENELOPE PENNY",
    "PETER PETE",
    "PHILIP PHIL PHILLIP PIP",
    "RAJESH RAJ",
    "RAYMOND RAY",
    "REBECCA BECKY BECCA BECKIE",
    "RICHARD RICK RICH DICK RICKY RICHIE",
    "ROBERT BOB BOBBY ROB ROBBIE BERT",
    "RODNEY ROD",
    "RONALD RON RONNIE RONNY",
    "ROSEMARY ROSE ROSIE",
    "SAMANTHA SAM SAMMY",
    "SAMUEL SAM SAMMY",
    "SANDRA SANDY SANDI",
    "SOPHIA SOPHIE SOFIA",
    "STEPHANIE STEPH STEFFIE",
    "STEPHEN STEVE STEVIE STEVEN",
    "STEVEN STEVE STEVIE STEPHEN",
    "SUSAN SUE SUSIE SUZY SUZANNE SUSANNE",
    "TERENCE TERRY",
    "TERESA TERRY TESS TESSA THERESA TERI",
    "THEODORE TED TEDDY THEO",
    "THOMAS TOM TOMMY",
    "TIMOTHY TIM TIMMY",
    "VALERIE VAL",
    "VICTORIA VICKY VICKIE TORI",
    "VINCENT VINCE VINNY",
    "WALTER WALT WALLY",
    "WILLIAM BILL BILLY WILL WILLIE LIAM",
    "ZACHARY ZACH ZACK",
};

// Every name of the table with the groups it belongs to.
const std::map<std::string, std::vector<size_t>, std::less<>>& GroupsByName() {
  // Built at the first call; C++ makes any other thread that arrives meanwhile wait until it is
  // ready. Nothing changes the map afterwards, which is what lets callers hold pointers into it.
  // The transparent std::less<> allows a lookup by string_view without making a std::string.
  static const std::map<std::string, std::vector<size_t>, std::less<>> byName = [] {
    std::map<std::string, std::vector<size_t>, std::less<>> map;
    for (size_t group = 0; group < std::size(kGroups); ++group) {
      const std::string_view names = kGroups[group];
      for (size_t at = 0; at < names.size();) {
        // For the last name of a group find gives npos, which min turns into the length, so `at`
        // ends past the text and the loop stops. Without min, end + 1 would wrap to 0 and the
        // group would be read again without end.
        const size_t end = std::min(names.find(' ', at), names.size());
        // Names in a group must be parted by exactly one blank: a doubled blank would cut out an
        // empty name here and give "" a group of its own.
        std::vector<size_t>& groups = map[std::string(names.substr(at, end - at))];
        // Groups are visited in rising order, so looking at the last number is enough to enter a
        // name once even if its group repeats it. CHRIS ends up with three numbers, from the
        // groups of CHRISTINA, CHRISTINE and CHRISTOPHER.
        if (groups.empty() || groups.back() != group) groups.push_back(group);
        at = end + 1;
      }
    }
    return map;
  }();
  return byName;
}

// Null means the table does not know the name; a list that is found holds at least one group.
const std::vector<size_t>* GroupsOf(std::string_view name) {
  const auto& byName = GroupsByName();
  const auto found = byName.find(name);
  return found == byName.end() ? nullptr : &found->second;
}

}  // namespace

std::span<const size_t> NameGroups(std::string_view name) {
  const std::vector<size_t>* groups = GroupsOf(name);
  return groups ? std::span<const size_t>(*groups) : std::span<const size_t>();
}

// An empty span shares nothing, so unknown names give false. Two spans of one known name give
// true, so a caller that wants different names has to compare the texts itself.
bool ShareGroup(std::span<const size_t> a, std::span<const size_t> b) {
  for (const size_t group : a) {
    if (std::find(b.begin(), b.end(), group) != b.end()) return true;
  }
  return false;
}

// Sharing does not carry over from one pair to the next: PAT goes with both PATRICIA and PATRICK,
// but those two have no group in common and give false.
bool SameGivenName(std::string_view a, std::string_view b) { return a != b && ShareGroup(NameGroups(a), NameGroups(b)); }

// The views returned point into the table and not into `name`, so they may outlive the argument.
std::vector<std::string_view> OtherFormsOf(std::string_view name) {
  std::vector<std::string_view> forms;
  const std::vector<size_t>* groups = GroupsOf(name);
  if (!groups) return forms;
  for (const size_t group : *groups) {
    const std::string_view names = kGroups[group];
    for (size_t at = 0; at < names.size();) {
      const size_t end = std::min(names.find(' ', at), names.size());
      const std::string_view form = names.substr(at, end - at);
      // Groups overlap, so a form can turn up more than once. NATE is in three groups and gives
      // JONATHAN, JON, JONNY, NATHAN, NATHANIEL, NAT; the second NATHAN, from the group of
      // NATHANIEL, is dropped here.
      if (form != name && std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
      at = end + 1;
    }
  }
  return forms;
}

}  // namespace tessel
