import json
import os
import subprocess
import tempfile
import unittest

import numpy as np

import vantor
from support import CLI, cli_match


# The test bots (tests/cli/bots) are built beside the program.
THROWS = os.path.join(os.path.dirname(os.path.abspath(CLI)), "libmisbehaving_ThrowShared.so")


def cli_args(players, race_defaults=("Terran", "Zerg")):
    args = []
    for seat, p in enumerate(players, start=1):
        bot, _, race = p.partition(":")
        if bot != "vantor":
            args += [f"--bot{seat}", bot]
        args += [f"--race{seat}", race or race_defaults[seat - 1]]
    return args


class SameMatchAsTheCommand(unittest.TestCase):
    """A match played through Python is the command's match, order for order."""

    CASES = [
        # players, map, seed, max frames
        (["vantor", "idle"], "", 1, 86400),
        (["idle", "vantor:Zerg"], "Four Corners", 5, 86400),
        (["vantor:Zerg", "vantor:Terran"], "", 3, 5000),
        # A library by path, which throws at frame 100 and so loses.
        ([THROWS, "vantor"], "", 1, 86400),
    ]

    def test_digest_frames_and_winner_equal_the_command_line(self):
        for players, map_name, seed, max_frames in self.CASES:
            with self.subTest(players=players, map=map_name, seed=seed):
                match = vantor.Match(map=map_name, seed=seed, players=players, max_frames=max_frames)
                ours = match.play()
                args = cli_args(players) + ["--seed", str(seed), "--max-frames", str(max_frames)]
                if map_name:
                    args += ["--map", map_name]
                theirs = cli_match(*args)
                self.assertEqual(ours["digest"], theirs["orderDigest"])
                self.assertEqual(ours["frames"], theirs["frames"])
                self.assertEqual(ours["orders"], theirs["orders"])
                self.assertEqual(ours["reason"], theirs["reason"]["text"])
                self.assertGreater(ours["orders"], 0)

    def test_a_library_serves_match_after_match_as_if_freshly_loaded(self):
        # Both bots draw from their C library's generator in this match; the second and third
        # matches reuse the first one's libraries.
        theirs = cli_match("--seed", "3")["orderDigest"]
        for _ in range(3):
            self.assertEqual(vantor.Match(seed=3, players=["vantor", "vantor"]).play()["digest"], theirs)

    def test_stepping_in_pieces_plays_the_same_match(self):
        whole = vantor.Match(seed=2, players=["vantor", "idle"], max_frames=3000).play()
        pieces = vantor.Match(seed=2, players=["vantor", "idle"], max_frames=3000)
        stepped = sum(pieces.step(n) for n in [1, 7, 100, 5000])
        self.assertEqual(stepped, 3000)
        self.assertEqual(pieces.step(10), 0)  # over: nothing more to play
        self.assertEqual(pieces.result()["digest"], whole["digest"])

    def test_replay_holds_the_commands_orders_and_snapshots(self):
        # Started before the players start, or after (their first orders already given).
        for started in (False, True):
            with self.subTest(started=started):
                self.check_replay(started)

    def check_replay(self, started):
        with tempfile.TemporaryDirectory() as tmp:
            ours_path, theirs_path = os.path.join(tmp, "ours.jsonl"), os.path.join(tmp, "theirs.jsonl")
            match = vantor.Match(seed=4, players=["vantor", "idle"], max_frames=2000)
            if started:
                match.step(0)
                self.assertGreater(match.result()["orders"], 0)
            match.replay(ours_path)
            match.play()
            cli_match("--bot2", "idle", "--seed", "4", "--max-frames", "2000", "--replay", theirs_path)
            with open(ours_path) as f:
                ours = [json.loads(line) for line in f]
            with open(theirs_path) as f:
                theirs = [json.loads(line) for line in f]
            # Header, terrain, every order and snapshot alike; the summary differs only in
            # what the command measures (frame times).
            self.assertEqual(len(ours), len(theirs))
            self.assertEqual(ours[1:-1], theirs[1:-1])
            self.assertEqual(ours[0]["players"][1], theirs[0]["players"][1])
            for key in ("result", "reason", "frames", "orders", "orderDigest"):
                self.assertEqual(ours[-1][key], theirs[-1][key])
            page = os.path.join(tmp, "page.html")
            subprocess.run([CLI, "view", ours_path, "-o", page], check=True, capture_output=True)
            self.assertGreater(os.path.getsize(page), 1000)

    def test_replay_after_the_first_step_is_refused(self):
        match = vantor.Match(players=["idle", "idle"])
        match.step(1)
        with tempfile.TemporaryDirectory() as tmp:
            with self.assertRaisesRegex(ValueError, "before the first step"):
                match.replay(os.path.join(tmp, "late.jsonl"))


def own_units(obs, player=1):
    units = obs["units"]
    return units[units["owner"] == player]


def first_of(units, type_name):
    return int(units[units["type"] == vantor.unit_type_id(type_name)][0]["id"])


class AgentOrders(unittest.TestCase):
    """An agent's orders go through the rules and the latency compensation a bot's do."""

    def setUp(self):
        self.match = vantor.Match(seed=1, players=["agent", "idle"], max_frames=4000)
        self.match.step(0)
        obs = self.match.observe(1)
        mine = own_units(obs)
        self.center = first_of(mine, "Terran_Command_Center")
        self.scv = first_of(mine, "Terran_SCV")
        neutral = obs["units"][obs["units"]["owner"] == 0]
        self.mineral = int(neutral[0]["id"])
        self.hatchery = first_of(own_units(self.match.observe(2), 2), "Zerg_Hatchery")

    def test_refused_orders_say_why(self):
        cases = [
            ({"unit": self.center, "order": "train", "type": "Terran_Marine"}, "cannot train that"),
            ({"unit": self.scv, "order": "build", "type": "Terran_Barracks", "tile": (10, 10)},
             "not enough minerals"),
            ({"unit": self.mineral, "order": "rightClick", "position": (100, 100)},
             "not the ordering player's unit"),
            ({"unit": 99999, "order": "siege"}, "no such unit"),
            ({"unit": self.scv, "order": "siege"}, "not a tank in tank mode"),
            ({"unit": self.scv, "order": "rightClick", "position": (-5, 10)}, "outside the map"),
            ({"unit": self.scv, "order": "attack", "target": self.hatchery}, "no target it can see"),
        ]
        for order, reason in cases:
            with self.subTest(order=order):
                [(accepted, why)] = self.match.act(1, [order])
                self.assertEqual((accepted, why), (False, reason))
        self.assertEqual(self.match.result()["orders"], len(cases) - 1)  # all but the unknown unit

    def test_an_accepted_order_shows_at_once_and_counts_against_the_next(self):
        before = self.match.observe(1)["figures"]["minerals"]
        answers = self.match.act(1, [{"unit": self.center, "order": "train", "type": "Terran SCV"},
                                     {"unit": self.scv, "order": "rightClick", "target": self.mineral},
                                     {"unit": self.center, "order": "train", "type": "Terran_SCV"}])
        self.assertEqual(answers[0], (True, ""))
        self.assertEqual(answers[1], (True, ""))
        self.assertEqual(answers[2], (False, "not enough minerals"))
        # Before any step: the player's own view shows the order's effects, the world does not.
        obs = self.match.observe(1)
        self.assertEqual(obs["figures"]["minerals"], before - 50)
        center = obs["units"][obs["units"]["id"] == self.center][0]
        self.assertTrue(center["flags"] & (1 << vantor.FLAG_NAMES.index("training")))
        self.match.step(8)
        scv = self.match.observe(1)["units"]
        scv = scv[scv["id"] == self.scv][0]
        self.assertEqual(vantor.order_name(int(scv["order"])), "MoveToMinerals")

    def test_malformed_orders_raise(self):
        cases = [
            ({"unit": self.scv, "order": "dance"}, "unknown order"),
            ({"unit": self.scv, "order": "train", "type": "Terran_Tricycle"}, "unknown unit type"),
            ({"unit": self.scv, "order": "rightClick", "where": (1, 2)}, "unknown order field"),
            ({"order": "siege"}, "needs"),
        ]
        for order, message in cases:
            with self.subTest(order=order):
                with self.assertRaisesRegex(ValueError, message):
                    self.match.act(1, [order])

    def test_only_an_agent_seat_takes_orders(self):
        with self.assertRaisesRegex(ValueError, "not an agent"):
            self.match.act(2, [{"unit": 1, "order": "siege"}])

    def test_same_seed_and_orders_give_the_same_match(self):
        def play(seed):
            match = vantor.Match(seed=seed, players=["agent", "vantor"], max_frames=3000)
            while not match.over:
                mine = own_units(match.observe(1))
                orders = [{"unit": int(u["id"]), "order": "rightClick", "position": (1000, 1000)}
                          for u in mine if u["type"] == vantor.unit_type_id("Terran_SCV")]
                match.act(1, orders)
                match.step(64)
            return match.result()["digest"]
        self.assertEqual(play(6), play(6))
        self.assertNotEqual(play(6), play(7))


class Observation(unittest.TestCase):
    def test_fog_hides_the_enemy_and_sight_is_explored(self):
        match = vantor.Match(seed=1, players=["agent", "idle"])
        match.step(1)
        obs = match.observe(1)
        width, height = match._core.map_size
        self.assertEqual(obs["sight"].shape, (height, width))
        self.assertEqual(obs["units"].dtype, vantor.UNIT_DTYPE)
        self.assertEqual(len(own_units(obs, 2)), 0)  # the enemy's base lies in the fog
        self.assertTrue(np.all(obs["explored"][obs["sight"] == 1] == 1))
        self.assertGreater(int(obs["sight"].sum()), 0)
        # Own units first, then the neutral's.
        owners = list(obs["units"]["owner"])
        self.assertEqual(owners, sorted(owners, key=lambda o: (o != 1, o == 0)))
        # Its own units each stand on a tile it sees.
        for u in own_units(obs):
            self.assertEqual(obs["sight"][u["y"] // 32, u["x"] // 32], 1)


class BadInput(unittest.TestCase):
    def test_bad_players_and_maps_raise_value_errors(self):
        cases = [
            (dict(players=["vantor"]), "two players"),
            # A suffix that names no race is part of a library's path.
            (dict(players=["vantor", "idle:Elf"]), "idle:Elf: cannot load the library"),
            (dict(players=["vantor", {"bot": "idle", "race": "Elf"}]), "unknown race"),
            (dict(players=["vantor", {"bot": "idle", "colour": "red"}]), "unknown player field"),
            (dict(players=["/nonexistent/bot.so", "idle"]), "cannot load the library"),
            (dict(map="No Such Map"), "No Such Map"),
        ]
        for kwargs, message in cases:
            with self.subTest(kwargs=kwargs):
                with self.assertRaisesRegex(ValueError, message):
                    vantor.Match(**kwargs)


if __name__ == "__main__":
    unittest.main()


class MatchEnd(unittest.TestCase):
    """The end reaches every bot still playing with whether it won, as the command's matches tell it."""

    def play(self, thrower):
        recorder = os.environ["VANTOR_END_RECORDER"]
        here = os.getcwd()
        with tempfile.TemporaryDirectory() as tmp:
            os.chdir(tmp)  # the bots' files (tests/python/end_recorder.cpp)
            try:
                with open("throw.txt", "w") as f:
                    f.write(str(thrower))
                match = vantor.Match(seed=1, players=[recorder, recorder], max_frames=120)
                result = match.play()
                match.step(10)  # the match is over: the end is told once
                with open("ends.txt") as f:
                    return result, f.read().splitlines()
            finally:
                os.chdir(here)

    def test_a_draw_is_no_win_and_a_failed_bot_hears_nothing(self):
        # thrower: the player whose bot throws at frame 50 (0: none).
        cases = [
            (0, 0, ["player 1 won 0 at frame 120", "player 2 won 0 at frame 120"]),
            (1, 2, ["player 2 won 1 at frame 50"]),
            (2, 1, ["player 1 won 1 at frame 50"]),
        ]
        for thrower, winner, told in cases:
            with self.subTest(thrower=thrower):
                result, lines = self.play(thrower)
                self.assertEqual(result["winner"], winner)
                self.assertEqual(lines, told)
