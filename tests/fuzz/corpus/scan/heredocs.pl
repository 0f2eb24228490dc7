
use constant {
  ALPHA_ONE => 1, ALPHA_TWO => 2, ALPHA_THREE => 3, ALPHA_FOUR => 4, ALPHA_FIVE => 5,
  BETA_ONE => 1, BETA_TWO => 2, BETA_THREE => 3, BETA_FOUR => 4, BETA_FIVE => 5,
  GAMMA_ONE => 1, GAMMA_TWO => 2, GAMMA_THREE => 3, GAMMA_FOUR => 4, GAMMA_FIVE => 5,
  DELTA_ONE => 1, DELTA_TWO => 2, DELTA_THREE => 3, DELTA_FOUR => 4, DELTA_FIVE => 5,
  OMEGA => 6,
};
sub later;
sub first { 1 }
package # hide from the indexer
  Hidden::Name;
sub inside { 1 }
package main;
if ($DB::package eq 'DB::fake') { 1 }
sub after { 1 }
my %h = (entry => <<'ENTRY', # for DUCET
it's
ENTRY
  other => 1);
sub last_one { 1 }
my $a = qq~it's "x"~;
local *" = 1;
my $b = 'ok';
print <<"    ERR";
shouldn't
    ERR
print <<'EOF!HEAD';
shouldn't
EOF!HEAD
$x =~ s{a}{
  foo('b')
}e;
my $c = 'ok';
sub after { 1 }
my ($dir) = $path =~ m,(.*)[/\\],s;
my @w = qw,a b/c,;
my $s = "it's";
sub after { 1 }
